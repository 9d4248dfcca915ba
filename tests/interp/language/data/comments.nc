G1 (feed) X5
(two
lines) N7
; semicomment
G2 ;x y
X1