// Hands Node's environment to the test program (PONDLET_TEST_SEED, GTEST_FILTER, …),
// which emscripten would otherwise give only a fixed set of variables.
Module['preRun'] = (Module['preRun'] || []).concat(() => Object.assign(ENV, process.env));
