# SPDX-License-Identifier: MIT
# Draws docs/accuracy.png from docs/accuracy.csv (written by: accuracy tests/data/truth.csv docs/accuracy.csv)
# Usage: gnuplot tools/accuracy.gp   (from the project root; gnuplot-nox's PNG terminal)
set terminal png size 1000,640 font ",11"
set output "docs/accuracy.png"
set title "Relative error of the evaluators against the true F(x)"
set xlabel "x"
set ylabel "|computed / F(x) - 1|"
set logscale y
set format y "10^{%T}"
set xrange [0:12]
set yrange [1e-21:1]
set key outside right top
set grid
plot "docs/accuracy.csv" using 1:7 with lines lw 1.5 title "F5", \
     "" using 1:6 with lines lw 1.5 title "F4", \
     "" using 1:5 with lines lw 1.5 title "F3", \
     "" using 1:4 with lines lw 1.5 title "F2", \
     "" using 1:3 with lines lw 1.5 title "F1", \
     "" using 1:2 with points pt 7 ps 0.3 title "reference (McCabe)", \
     1e-5 with lines dt 2 lc rgb "black" title "10 ppm"
