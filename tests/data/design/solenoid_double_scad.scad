// file: coil.scad.scad
/*
> solenoid: wd[0.225]mm, wcd[0.2]mm, fd[38]mm, n[2]turns, file[coil.scad]

  Type          SOLENOID
  L total      0.0004853 mH
  N total              2 turns

  Wire Length     0.2402 m
  Wire Mass      0.06761 g
  Wire AWG          32.1
  Wire Cu Dia        0.2 mm
  Wire OD          0.225 mm

  Form Dia            38 mm
  Turns OD         38.45 mm
  Turns Height     0.225 mm (1)
  Turns Width       0.45 mm (2)
  Turns H/W          0.5 (x-section)
  Turns W/OD      0.0117 (aspect)

  L Mutual     0.0002172 mH
  L Self       0.0002681 mH
  L M/S             0.81
  L/Wire Len       2.021 uH/m

  DCR             0.1284 Ohms
*/

$fn = 50;
loop_fn = 8;
clip = false;
//clip = true;

// single loop
// wr = wire radius
// or = loop radius
// oz = loop z location
// clip = cutaway view
module loop(wr, or, oz, clip) { 
	module torus() { rotate_extrude() translate([or, 0, 0]) circle(r=wr, $fn=loop_fn); }
	translate([0,0,oz]){
		if (clip) {
			z = wr*2;
			xy = z + or*2;
			intersection(){
				torus();
				translate([0,xy/2,0]) cube([xy,xy,z], center=true);
			}
		} 
		else {
			torus();
		}
	}
}

color("green"){
loop(0.0001125, 0.0191125, 0, clip);
loop(0.0001125, 0.0191125, 0.000225, clip);
}