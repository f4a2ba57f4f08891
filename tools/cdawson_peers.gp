# SPDX-License-Identifier: MIT
# Draws docs/complex.png from build/peers/grid_cerf.err (written by tools/cdawson_peers): libcerf's
# componentwise error, in ulps from the correctly rounded part, over the first quadrant.
# Usage: gnuplot tools/cdawson_peers.gp   (from the project root; gnuplot-nox's PNG terminal)
set terminal png size 1200,560 font ",11"
set output "docs/complex.png"
set multiplot layout 1,2 title "libcerf cdawson (SciPy dawsn: the same) against the correctly rounded F(x + iy): ulps from it, log scale"
set xlabel "x = Re z"
set ylabel "y = Im z"
set xrange [0:6]
set yrange [0:6]
set size ratio -1
set cbrange [0:6]
set cblabel "log10(1 + ulps)"
set palette rgbformulae 33,13,10
set title "Re F"
plot "build/peers/grid_cerf.err" using 1:2:(log10(1 + $3)) with image notitle
set title "Im F"
plot "build/peers/grid_cerf.err" using 1:2:(log10(1 + $4)) with image notitle
unset multiplot
