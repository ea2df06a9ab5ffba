// file: two.scad
/*
> xfmr: n[10]turns, wd[0.3]mm, wcd[0.25]mm, fd[20]mm, ow[5]turns, oo[2]mm, n2[6]turns, wd2[0.5]mm, wcd2[0.45]mm, fd2[25]mm, ow2[2]turns, file[two]

  L Total       0.004147  0.001972 mH
  N Total             10         6 turns

  Wire Length     0.6472    0.4995 m
  Wire Mass       0.2846    0.7118 g
  Wire AWG          30.2      25.1
  Wire Cu Dia       0.25      0.45 mm
  Wire OD            0.3       0.5 mm

  Form Dia            20        25 mm
  Turns OD          21.2        28 mm
  Turns Layers         2         3
  Turns Height       0.6       1.5 mm
  Turns Width        1.5         1 mm
  Turns H/W          0.4       1.5 (x-section)
  Turns W/OD     0.07075   0.03571 (aspect)

  L/Wire Len       6.407     3.947 uH/m
  L Mutual      0.003533  0.001532 mH
  L Self       0.0006137 0.0004401 mH
  L M/S            5.757      3.48
  DCR             0.2215   0.05276 Ohms

  Gap              2.035 mm
  LX Mutual     0.002404 mH
  L Total       0.008523 mH
  k               0.4204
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
loop(0.00015, 0.010150000000000001, 0, clip);
loop(0.00015, 0.010150000000000001, 0.0003, clip);
loop(0.00015, 0.010150000000000001, 0.0006, clip);
loop(0.00015, 0.010150000000000001, 0.0009, clip);
loop(0.00015, 0.010150000000000001, 0.0012, clip);
loop(0.00015, 0.010450000000000001, 0, clip);
loop(0.00015, 0.010450000000000001, 0.0003, clip);
loop(0.00015, 0.010450000000000001, 0.0006, clip);
loop(0.00015, 0.010450000000000001, 0.0009, clip);
loop(0.00015, 0.010450000000000001, 0.0012, clip);
}
color("red"){
loop(0.00025, 0.012750000000000001, 0.002, clip);
loop(0.00025, 0.012750000000000001, 0.0025, clip);
loop(0.00025, 0.013250000000000001, 0.002, clip);
loop(0.00025, 0.013250000000000001, 0.0025, clip);
loop(0.00025, 0.013750000000000002, 0.002, clip);
loop(0.00025, 0.013750000000000002, 0.0025, clip);
}