(Bolt circle: six holes on a circle of radius 30 around X50 Y40, drilled in a WHILE loop;)
(the tool ends above the centre of the circle.)
(#1 holes, #2 radius, #3 the hole being drilled, #4 its angle in degrees.)
G21 G90 G17 G54 G40 G49
#1 = 6
#2 = 30
#3 = 0
G0 Z5
WHILE [#3 LT #1] DO1
#4 = 360 * #3 / #1
G0 X[50 + #2 * COS[#4]] Y[40 + #2 * SIN[#4]]
G1 Z-3 F3000
G0 Z5
#3 = #3 + 1
END1
G0 X50 Y40
