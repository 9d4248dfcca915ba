(home.nc: homes X, Y and Z; run as MDI by the home button.)
G128 X1 Y1 Z1
