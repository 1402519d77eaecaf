// Compiled once to build the GoogleTest header that every test reuses.
