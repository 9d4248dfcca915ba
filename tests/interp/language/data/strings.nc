#1="a\"b"
"t\ty" "two
lines" "\r\n"
(注释 é) G1 "中文"
N3
