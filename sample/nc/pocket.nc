(Pocket: a 40 x 30 pocket 2 mm deep with its corner at X30 Y25, cleared in zig-zag passes)
(and finished along the wall with cutter compensation G41 on the radius of tool 1.)
G21 G90 G17 G54 G40 G49
G0 X36 Y31 Z5
G1 Z-2 F1500
G1 X64 F3000
Y37
X36
Y43
X64
Y49
X36
(Finish pass: the tool centre stays left of the programmed wall by the radius of D1.)
G41 D1 G1 X30 Y25
X70
Y55
X30
Y25
G40 G1 X36 Y31
G0 Z5
G0 X0 Y0
