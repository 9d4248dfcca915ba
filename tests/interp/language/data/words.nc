#5 = [1.5 + .25] * 3 / 2 - 4
IF [#1 EQ 2] GOTO 10
#300 item[3] = ^7
WHILE [#2 LE 3] DO 1
END 1
G65 P9010 A1 B2
M98 P100 L3
M99
X1 Y2 Z3 A4 B5 C6 I7 J8 K9 R10 H11 Q13 D14 F15 S16 T17 U18 V19 W20 E21
#1 == != > < >= <= << >> , ! & $ : ? _ { } ~ . 5.
SIN COS TAN SQRT ASIN ACOS ATAN ABS FUP FIX INT REAL ROUND MOD THEN NE GT LT GE LE
Debug debug DEBUG MarcoDialog marcodialog MARCODIALOG widgetFunc system
callRemoteParser setRemoteParam getRemoteParam Forwardkinematics Reversekinematics
CircleByThreePt SphereLeastFit getGravityPoint shrinkQuad
value title unit description classify type min max permission version channel
groupnum itemnum item itemtitle itemdesc itemunit itemmin itemmax itemtype itemversion
99999999999 0007
