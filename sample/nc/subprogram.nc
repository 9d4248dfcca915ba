(Subprogram: the same square groove, 1 mm deep, cut at three places by O100 called with M98;)
(L repeats the call, so the last call cuts the groove twice.)
G21 G90 G17 G54 G40 G49
G0 Z5
G0 X10 Y10
M98 P100
G0 X40 Y10
M98 P100
G0 X70 Y10
M98 P100 L2
G0 X0 Y0
M30
O100
(A 15 mm square from the current point, in incremental moves.)
G91
G1 Z-6 F1500
G1 X15 F3000
Y15
X-15
Y-15
G0 Z6
G90
M99
