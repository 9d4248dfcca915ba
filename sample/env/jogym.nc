(jogym.nc: one step of 1 mm, run as MDI by a jog button.)
G91 G1 Y-1 F1000
G90
