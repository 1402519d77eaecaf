# Per-file compile options of the video half of zarn_encoder (included by
# encoder/CMakeLists.txt). The hot loops are written for the compiler's vectorizer;
# nothing here needs instructions beyond the target's baseline.
