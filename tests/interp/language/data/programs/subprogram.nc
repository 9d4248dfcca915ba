(a staircase of three steps, one per pass of O100)
G90 G17 G0 X0 Y0 Z0
M98 P100 L3
G0 X0 Y0
M30
O100
G91 G1 X10 F500
Y5
M99
