#pragma once

// Opens the square double-buffered freeglut window whose context the OpenGL
// benchmarks draw and upload in, and prints which renderer they measure.
void OpenBenchWindow(int* argc, char** argv, int size);
