(safez.nc: lifts the tool to the safe height before the table moves.)
(#1 is the safe height as a machine Z coordinate: the top of the Z travel on this machine.)
(A tool already above it stays where it is.)
#1 = 0
#2 = #300 item[2]
IF [#2 GE #1] GOTO 10
G91 G0 Z[#1 - #2]
G90
N10
