(rectangular pocket 60 x 40, contour cut inside with cutter compensation left)
G90 G17 G40 G54
G0 X30 Y20 Z5
G1 Z-2 F300
G41 D1 X30 Y0 F600
X60
Y40
X0
Y0
X30
G40 X30 Y20
G0 Z5
M30
