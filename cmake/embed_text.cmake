# A text file (a script) as one null-terminated char array in a generated source file, so the
# program carries it and nothing is read from disk at run time.
#
#   valdoro_embed_text(<input> <namespace> <symbol> <output.cpp>)
function(valdoro_embed_text input namespace symbol output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
  file(READ ${input} text)
  if(text MATCHES "\\)embedded_text\"")
    message(FATAL_ERROR "${input} holds the raw string's closing delimiter")
  endif()
  # Written aside and copied only when it changed, so that configuring again rebuilds nothing.
  file(WRITE ${output}.new
"// Made from ${input} when the program is built.
namespace ${namespace} {

extern const char ${symbol}[];
const char ${symbol}[] = R\"embedded_text(${text})embedded_text\";

} // namespace ${namespace}
")
  file(COPY_FILE ${output}.new ${output} ONLY_IF_DIFFERENT)
endfunction()
