# Real PDFs for the tests, made at build time by the host's interpreter from a
# test's PostScript, each page beside the page the Poppler renderer draws of
# the same PDF at a given size (the reference a test compares with).
find_program(TAMO_HOST_GS gs REQUIRED)
find_program(TAMO_PDFTOPPM pdftoppm REQUIRED)

# tamo_real_pdf(<name> <PostScript> <writer options> <width>x<height> per page...)
# reads the PostScript from ${rp_src}, writes <name>.pdf and <name>-<page>.png
# into ${rp} and adds them to ${rp_outputs}.
function(tamo_real_pdf name ps options)
  set(pdf ${rp}/${name}.pdf)
  set(commands COMMAND ${TAMO_HOST_GS} -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite ${options}
               -sOutputFile=${pdf} ${rp_src}/${ps})
  set(outputs ${pdf})
  set(page 0)
  foreach(size ${ARGN})
    math(EXPR page "${page} + 1")
    string(REPLACE "x" ";" wh ${size})
    list(GET wh 0 w)
    list(GET wh 1 h)
    list(APPEND commands COMMAND ${TAMO_PDFTOPPM} -f ${page} -l ${page} -scale-to-x ${w} -scale-to-y ${h} -png
                                 -singlefile ${pdf} ${rp}/${name}-${page})
    list(APPEND outputs ${rp}/${name}-${page}.png)
  endforeach()
  add_custom_command(OUTPUT ${outputs} COMMAND ${CMAKE_COMMAND} -E make_directory ${rp} ${commands}
    DEPENDS ${rp_src}/${ps} COMMENT "Making ${name}.pdf and its reference pages" VERBATIM)
  set(rp_outputs ${rp_outputs} ${outputs} PARENT_SCOPE)
endfunction()
