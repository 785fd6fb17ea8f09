# add_form_resources(<target> <file.dfm> ...)
#
# Compiles form resource text files into <target>, so that a form class finds
# its resource by its class name at run time (FindFormResource("Tf_main")).
# Each file becomes a generated source that enters the text under the class
# named in its first "object name: TClass" line; a file without such a line
# fails the build. The generated sources form a static library linked whole
# into <target> (and, for a library target, into whatever links it), so the
# linker cannot drop a resource that no code names.
set(VCL_FORM_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFormResource.cmake
    CACHE INTERNAL "Script that turns a form resource into a C++ source")

function(add_form_resources target)
  set(forms ${target}_form_resources)
  if(NOT TARGET ${forms})
    add_library(${forms} STATIC)
    target_link_libraries(${forms} PRIVATE vcl)
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "STATIC_LIBRARY")
      target_link_libraries(${target} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,${forms}>")
    else()
      target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${forms}>")
    endif()
  endif()
  foreach(file IN LISTS ARGN)
    get_filename_component(input ${file} ABSOLUTE)
    get_filename_component(stem ${file} NAME_WE)
    get_filename_component(name ${file} NAME)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/form_resources/${target}/${stem}_form.cpp)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DNAME=${name}
              -P ${VCL_FORM_EMBED_SCRIPT}
      DEPENDS ${input} ${VCL_FORM_EMBED_SCRIPT}
      COMMENT "Compiling form resource ${name}"
      VERBATIM)
    target_sources(${forms} PRIVATE ${output})
  endforeach()
endfunction()
