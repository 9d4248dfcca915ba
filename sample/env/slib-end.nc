(slib-end.nc: library programs. The return of the macros of M2 and M30 ends the run.)
O10002
M99
O10030
M99
