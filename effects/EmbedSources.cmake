# Writes a header that holds each effect source file as a string constant, named by the
# file's base name (the effect id). Run as: cmake -DOUTPUT=... -DSOURCES="a|b" -P EmbedSources.cmake
set(text "// Generated from resources/effects at build time; edit the .glsl files instead.\n#pragma once\n\nnamespace vidmira {\n\nstruct BuiltInEffectSource {\n    const char* id;\n    const char* source;\n};\n\ninline constexpr BuiltInEffectSource builtInEffectSources[] = {\n")
string(REPLACE "|" ";" SOURCES "${SOURCES}")
foreach(file ${SOURCES})
  get_filename_component(id "${file}" NAME_WE)
  file(READ "${file}" body)
  string(APPEND text "    {\"${id}\", R\"vmfx_source(${body})vmfx_source\"},\n")
endforeach()
string(APPEND text "};\n\n} // namespace vidmira\n")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
