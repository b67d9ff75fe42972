# An exported TXT file (kind=gps or kind=sensor) against the drive the recording generator wrote into
# the recording: one row a second from second from= (default 0) of the recording, which starts at start=
# (seconds of the day), rows= rows, the drive of seed= (the generator's seed plus the recording's minute
# of the day). Prints each row that differs; exits 1 when any does.
#   awk -v kind=gps -v seed=601 -v start=36000 -v rows=60 [-v from=10] -f track.awk FILE
function lround(x) { return x < 0 ? -int(-x + 0.5) : int(x + 0.5) }
function abs(x) { return x < 0 ? -x : x }
BEGIN { FS = ","; pi = atan2(0, -1); lap = 2 * pi / 600; phase = (seed % 360) * pi / 180; n = 0; bad = 0 }
NR == 1 { next }
{
  split($1, clock, /[ :]/)
  t = clock[2] * 3600 + clock[3] * 60 + clock[4] - start
  if (t != n + from) { print "row " NR ": " $1 " where second " n + from " was due"; bad = 1 }
  n++
  if (kind == "gps") {
    # The generator's fix is invalid one second in 45, and then all zeros.
    if (t % 45 == 44) { valid = 0; lat = 0; lon = 0; speed = 0; heading = 0 }
    else {
      valid = 1
      lat = 22.5431 + 0.01 * (sin(lap * t + phase) - sin(phase))
      lon = 114.0579 + 0.01 * (cos(phase) - cos(lap * t + phase))
      speed = 40 + lround(8 * sin(t / 17 + seed))
      heading = int(((lap * t + phase) * 180 / pi) % 360)
    }
    # The recorder stores degrees and minutes to 1/10000: 2e-6 degrees.
    if ($2 != valid || abs($3 - lon) > 5e-6 || abs($4 - lat) > 5e-6 || $5 + 0 != speed || $7 + 0 != heading) {
      print "row " NR ": " $0 " where " valid "," lon "," lat "," speed "," heading " was due"; bad = 1
    }
  } else {
    # The sensor's counts divided by its scale, 16 a g.
    x = lround(20 * sin(t * 0.7 + seed)) / 16; y = lround(10 * cos(t * 0.3)) / 16; z = (64 + lround(5 * sin(t * 2))) / 16
    if (abs($2 - x) > 1e-4 || abs($3 - y) > 1e-4 || abs($4 - z) > 1e-4) {
      print "row " NR ": " $0 " where " x "," y "," z " was due"; bad = 1
    }
  }
}
END {
  if (n != rows) { print n " rows where " rows " were due"; bad = 1 }
  exit bad
}
