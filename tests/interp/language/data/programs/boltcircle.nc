(six holes on a circle of radius 40, the first at 15 degrees)
#1 = 0
#2 = 6
#3 = 40
#4 = 15
G90 G17 G0 Z5
WHILE [#1 LT #2] DO 1
#5 = #4 + #1 * 360.0 / #2
G0 X[#3 * COS[#5]] Y[#3 * SIN[#5]]
G1 Z-3 F200
G0 Z5
#1 = #1 + 1
END 1
G0 X0 Y0
M30
