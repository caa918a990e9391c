// Vector video gamma: the one value of the vector video that the user
// interface's gamma adjuster reads and sets, kept here for the vector video
// to build its gamma tables from. The vector video installs a rebuild hook;
// every accepted change calls it with the new gamma.
#pragma once

// Called with the new gamma after each change (and at installation).
using VectorGammaRebuild = void (*)(float gamma);

// 1.0 until set.
float vector_gamma_get();
// Takes a finite gamma above 0; anything else leaves the gamma as it was.
void vector_gamma_set(float gamma);
// Null removes the hook.
void vector_gamma_rebuild_install(VectorGammaRebuild rebuild);
