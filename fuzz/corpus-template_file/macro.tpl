DEFINE row(o, s)
{o,s} x:0 f:%X
=
ENDDEFINE
[t]
row(0,2)
row(2, 4)
CALCSIZESTART
$RECSIZE = {0,2} * 2
CALCSIZEEND
LOADSTART
{0,2} := {2,2}
LOADEND
$i = 0
WHILE $i < 10
{$i,1} x:$i
$i = $i + 1
ENDWHILE
GOTO 3
1 x:0
LABEL 3
{0:3,5;1,1} x:0 f:%d
