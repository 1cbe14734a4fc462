# skyvara_embed(<target> <symbol-prefix> FILES <file>...)
# Turns files into byte arrays compiled into <target>. For every file "dir/name.ext" the generated header
# "embedded/<prefix>.h" declares
#   extern const unsigned char <prefix>_<name_ext>_data[];  (followed by a NUL byte, not counted)
#   extern const unsigned int  <prefix>_<name_ext>_len;
# and an index skyvara-wide lookup: const EmbeddedFile <prefix>_files[] with <prefix>_file_count entries.
function(skyvara_embed target prefix)
  cmake_parse_arguments(E "" "" "FILES" ${ARGN})
  set(outdir ${CMAKE_BINARY_DIR}/embedded)
  set(header ${outdir}/embedded/${prefix}.h)
  set(source ${outdir}/${prefix}.cpp)
  set(abs_files)
  foreach(f ${E_FILES})
    get_filename_component(af ${f} ABSOLUTE)
    list(APPEND abs_files ${af})
  endforeach()
  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND skyvara-embed ${prefix} ${header} ${source} ${abs_files}
    DEPENDS skyvara-embed ${abs_files}
    COMMENT "Embedding ${prefix}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source} ${header})
  target_include_directories(${target} PUBLIC ${outdir})
endfunction()
