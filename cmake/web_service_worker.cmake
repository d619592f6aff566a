# cmake -DSITE=dir -DTEMPLATE=sw.js.in -DFILES="a|b" -P web_service_worker.cmake
# Writes SITE/sw.js: the list of files to keep offline, and a cache name
# made from their contents, so every new build is a new cache. Written only
# when it changes.
string(REPLACE "|" ";" FILES "${FILES}")
set(hashes "")
foreach(f ${FILES})
  if(NOT EXISTS "${SITE}/${f}")
    message(FATAL_ERROR "${SITE}/${f}: missing, the service worker cannot keep it")
  endif()
  file(SHA256 "${SITE}/${f}" h)
  string(APPEND hashes "${f}=${h}\n")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING "${version}" 0 16 STUNTLINE_WEB_CACHE_VERSION)
set(STUNTLINE_WEB_FILES "")
foreach(f ./ ${FILES})
  string(APPEND STUNTLINE_WEB_FILES "  \"${f}\",\n")
endforeach()
configure_file("${TEMPLATE}" "${SITE}/sw.js" @ONLY)
