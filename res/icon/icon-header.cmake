# Writes the X window's icon, 16, 32 and 48 px as straight-alpha RGBA rows top
# to bottom, as a C++ header, from the same varevir.ico the Windows build
# carries (make-icon.sh renders it from varevir.svg). Those sizes sit in the
# .ico as uncompressed 32-bit bitmaps: a 40-byte header, then BGRA rows
# bottom to top, then the 1-bit mask, which the alpha makes redundant.
#   cmake -DICO=varevir.ico -DOUT=varevir_icon.h -P icon-header.cmake
cmake_minimum_required(VERSION 3.25)

# A little-endian unsigned integer of `bytes` bytes at `offset`.
function(read_le var offset bytes)
  file(READ "${ICO}" hex OFFSET ${offset} LIMIT ${bytes} HEX)
  set(value 0)
  math(EXPR last "${bytes} - 1")
  foreach(i RANGE ${last} 0 -1)
    math(EXPR at "${i} * 2")
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR value "${value} * 256 + 0x${byte}")
  endforeach()
  set(${var} ${value} PARENT_SCOPE)
endfunction()

read_le(type 2 2)
read_le(count 4 2)
if(NOT type EQUAL 1)
  message(FATAL_ERROR "${ICO} is not an icon file")
endif()

set(body "")
foreach(size 16 32 48)
  set(found "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    math(EXPR entry "6 + 16 * ${i}")
    read_le(width ${entry} 1)
    if(width EQUAL size)
      math(EXPR at "${entry} + 12")
      read_le(found ${at} 4)
      break()
    endif()
  endforeach()
  if(found STREQUAL "")
    message(FATAL_ERROR "${ICO} has no ${size} px image")
  endif()
  read_le(header_size ${found} 4)
  math(EXPR at "${found} + 14")
  read_le(bits ${at} 2)
  math(EXPR at "${found} + 16")
  read_le(compression ${at} 4)
  if(NOT header_size EQUAL 40 OR NOT bits EQUAL 32 OR NOT compression EQUAL 0)
    message(FATAL_ERROR "${ICO}: the ${size} px image is not an uncompressed 32-bit bitmap")
  endif()

  string(APPEND body "\ninline constexpr int kIcon${size}Size = ${size};\n")
  string(APPEND body "inline constexpr unsigned char kIcon${size}[${size} * ${size} * 4] = {\n")
  math(EXPR row_bytes "${size} * 4")
  math(EXPR last_row "${size} - 1")
  foreach(row RANGE ${last_row} 0 -1)
    math(EXPR at "${found} + 40 + ${row} * ${row_bytes}")
    file(READ "${ICO}" hex OFFSET ${at} LIMIT ${row_bytes} HEX)
    # BGRA to RGBA, one pixel to a run of four bytes.
    string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\3, 0x\\2, 0x\\1, 0x\\4, " line "${hex}")
    string(STRIP "${line}" line)
    string(APPEND body "    ${line}\n")
  endforeach()
  string(APPEND body "};\n")
endforeach()

set(text "#pragma once
// Generated in the build by res/icon/icon-header.cmake from res/icon/varevir.ico.
// Straight-alpha RGBA, rows top to bottom.

namespace varevir_icon {
${body}
}  // namespace varevir_icon
")
# Rewritten only when it changes, so that nothing recompiles for nothing.
file(CONFIGURE OUTPUT "${OUT}" CONTENT "${text}" @ONLY)
