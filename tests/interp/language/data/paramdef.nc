&&
#100
-t2 -min=-1.5 -max=.5 =3
-s1"Speed"
-s2"mm/s"
&&
G1
&& 
#12000 -t20 -p3 -m7
-i1 -i2.5 -i"a" "b" -i5 "c"
"nowhere"
=-2.5
&&
N5
