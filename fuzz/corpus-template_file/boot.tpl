[boot]
h: Field Value
{0,3} x:0 f:%X
=
{3,8} x:0 C
=
$bps = {11,2}
$bps x:0 f:%u
IF $bps = 512
"ok" x:10
ENDIF
