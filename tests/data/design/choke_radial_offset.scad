// file: radial.scad
/*
> choke: wd[0.2]mm, wcd[0.18]mm, fd[38]mm, ow[2]turns, o[3]donuts, oo[-1]mm, n[6]turns, file[radial]

  Type             CHOKE
  L total       0.003304 mH
  N total              6 turns

  Wire Length     0.7578 m
  Wire Mass       0.1728 g
  Wire AWG            33
  Wire Cu Dia       0.18 mm
  Wire OD            0.2 mm

  Form Dia            38 mm
  Turns OD          42.4 mm
  Turns Width        0.4 mm
  Turns W/OD    0.009434 (aspect)

  Donuts               3
  Donut N              2 turns
  Donut Height       2.2 mm (11)
  Donut Width        0.4 mm (2)
  Donut H/W          5.5 (x-section)
  Donut Gap          0.8 mm

  L Mutual      0.002435 mH
  L Self       0.0008697 mH
  L M/S            2.799
  L/Wire Len       4.361 uH/m

  DCR             0.5003 Ohms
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
loop(0.0001, 0.0191, 0, clip);
loop(0.0001, 0.0191, 0.0002, clip);
loop(0.0001, 0.0201, 0, clip);
loop(0.0001, 0.0201, 0.0002, clip);
loop(0.0001, 0.0211, 0, clip);
loop(0.0001, 0.0211, 0.0002, clip);
}