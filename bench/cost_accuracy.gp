# SPDX-License-Identifier: MIT
# Draws docs/cost-accuracy.png from docs/cost-accuracy.csv (written by
# build/bench/evaluators_bench --csv=docs/cost-accuracy.csv).
# Usage: gnuplot bench/cost_accuracy.gp   (from the project root)
set terminal png size 900,600 font ",11" noenhanced
set output "docs/cost-accuracy.png"
set title "Cost against accuracy: which evaluator for which error budget"
set xlabel "ns per call (uniform arguments in 0 to 10)"
set ylabel "largest relative error on [0, 20]"
set logscale xy
set format y "1e%T"
set xrange [5:30000]
set yrange [1e-19:1]
set grid
set key off
plot "docs/cost-accuracy.csv" using 2:3 with points pt 7 ps 1.5, \
     "" using 2:3:1 with labels offset 1,0.8 left
