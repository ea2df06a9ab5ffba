// file: one.scad
/*
> brooks: awg[30], n[1]turns, file[one]

  Type            BROOKS
  L total      8.148e-07 mH
  N total              1 turns

  Wire Length   0.002626 m
  Wire Mass     0.001198 g
  Wire AWG            30
  Wire Cu Dia     0.2546 mm
  Wire OD         0.2786 mm

  Form Dia        0.5572 mm
  Turns OD         1.114 mm
  Turns Height    0.2786 mm (1)
  Turns Width     0.2786 mm (1)
  Turns H/W            1 (x-section)
  Turns W/OD        0.25 (aspect)

  L Mutual             0 mH
  L Self       8.148e-07 mH
  L M/S                0
  L/Wire Len      0.3103 uH/m

  DCR          0.0008662 Ohms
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
loop(0.00013930062637107398, 0.0004179018791132219, 0, clip);
}