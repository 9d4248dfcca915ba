(Five axes with RTCP: the tool tip stays on the programmed path while the double table)
(tilts A and turns C; G43.4 switches tool-centre-point control on, G49 off.)
G21 G90 G17 G54 G40 G49
G0 X0 Y0 Z20 A0 C0
G43.4 H1
G1 X20 Y0 Z5 A0 C0 F2000
G1 X20 Y0 Z5 A30 C0
G1 X0 Y20 Z5 A30 C90
G1 X-20 Y0 Z5 A30 C180
G1 X0 Y-20 Z5 A30 C270
G1 X20 Y0 Z5 A0 C360
G49
G0 Z20
G0 X0 Y0 A0 C0
