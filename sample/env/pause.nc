(pause.nc: runs when a program pauses; lifts the tool clear of the work.)
(#1 is the clearance above the pause point, #2 the highest machine Z the lift may reach.)
(The pause position itself is kept by the machine interpreter for rtnbreak.nc.)
#1 = 10
#2 = 0
#3 = #300 item[2]
#4 = #3 + #1
IF [#4 LE #2] GOTO 10
#4 = #2
N10
IF [#4 LE #3] GOTO 20
G91 G0 Z[#4 - #3]
G90
N20
