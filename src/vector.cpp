#include "vector.h"

#include <cmath>

namespace {

struct VectorGamma {
  float gamma = 1.0f;
  VectorGammaRebuild rebuild = nullptr;
};
VectorGamma state;

}  // namespace

float vector_gamma_get() { return state.gamma; }

void vector_gamma_set(float gamma) {
  // The tables raise to the power 1/gamma: zero, negative or not a number
  // would give no table at all.
  if (!std::isfinite(gamma) || gamma <= 0.0f) return;
  state.gamma = gamma;
  if (state.rebuild) state.rebuild(gamma);
}

void vector_gamma_rebuild_install(VectorGammaRebuild rebuild) {
  state.rebuild = rebuild;
  if (rebuild) rebuild(state.gamma);
}
