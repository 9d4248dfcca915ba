(one arc in each working plane, all centred on the origin, radius 10)
G90 G0 X10 Y0 Z0
G17 G3 X-10 Y0 I-10 J0 F600
G0 X10 Y0 Z0
G18 G2 X0 Z10 I-10 K0
G0 X0 Y10 Z0
G19 G3 Y0 Z10 J-10 K0
G17 G0 X0 Y0 Z20
M30
