(rectangle 40 x 20 cut with a 30 degree rotation about its corner 10, 5)
G90 G17 G0 X0 Y0 Z5
G68 X10 Y5 R30
G0 X10 Y5
G1 Z-1 F300
X50 Y5
X50 Y25
X10 Y25
X10 Y5
G0 Z5
G69
G0 X0 Y0
M30
