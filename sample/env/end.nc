(end.nc: runs after a machining program has come to its end; safez.nc runs next.)
(Whatever the program left on is cancelled, so the next program and the jog keys start)
(from absolute coordinates without radius compensation or a rotated frame.)
G90 G40 G69
