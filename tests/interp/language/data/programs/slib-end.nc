O10030
(end of program: the return of this macro ends the run)
M99
