# Copies each of FILES that exists into DEST; the shape library may not be generated yet.
foreach(f ${FILES})
  if(EXISTS ${f})
    file(COPY ${f} DESTINATION ${DEST})
  endif()
endforeach()
