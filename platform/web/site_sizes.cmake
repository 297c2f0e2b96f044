# Writes files.json beside the built files: their byte sizes, which the page's loading bar
# counts against (servers that compress on the fly send no usable Content-Length).
set(out "{")
foreach(f glimmora.wasm glimmora.data glimmora.js)
  file(SIZE "${SITE}/${f}" n)
  string(APPEND out "\"${f}\": ${n}, ")
endforeach()
string(REGEX REPLACE ", $" "}\n" out "${out}")
file(WRITE "${SITE}/files.json" "${out}")
