(rtnbreak.nc: returns to the point where the program paused, before it goes on from there.)
(The machine interpreter leaves the break point in the locals of O8000: #0 to #2 machine)
(X, Y and Z, #6 = 1 on a tilted plane, #13 the H number and #14 the tool in use.)
(The sample machine has three linear axes: X and Y first at the lifted height, then Z down.)
M98 P8000
O8000
IF [#6 EQ 1] GOTO 90
G91 G0 X[#0 - #300 item[0]] Y[#1 - #300 item[1]]
G0 Z[#2 - #300 item[2]]
G90
N90
M99
