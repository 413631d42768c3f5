# Lays out the start directory for the zip and the installer in PACKAGE_DIR: the program (once built), spldat,
# the font with its licence, and mirelo-converter/ with the Windows up-scaler, or a note saying what belongs there.
# cmake -DSTAGE_DIR=... -DPACKAGE_DIR=... -DPROGRAM=<exe or ""> -P stage_package.cmake
file(REMOVE_RECURSE "${PACKAGE_DIR}")
file(MAKE_DIRECTORY "${PACKAGE_DIR}/mirelo-converter")
if(PROGRAM AND EXISTS "${PROGRAM}")
  file(COPY "${PROGRAM}" DESTINATION "${PACKAGE_DIR}")
endif()
foreach(name spldat font font-licence.txt)
  file(COPY "${STAGE_DIR}/${name}" DESTINATION "${PACKAGE_DIR}")
endforeach()
if(EXISTS "${STAGE_DIR}/mirelo-converter/mirelo-converter_x64.exe")
  # The program and its networks only: the up-scaler's test program is built into the same folder.
  file(COPY "${STAGE_DIR}/mirelo-converter/mirelo-converter_x64.exe" "${STAGE_DIR}/mirelo-converter/models"
       DESTINATION "${PACKAGE_DIR}/mirelo-converter")
else()
  file(WRITE "${PACKAGE_DIR}/mirelo-converter/README.txt"
    "This folder holds the up-scaler the program starts for each image:\r\n"
    "  mirelo-converter_x64.exe   on 64-bit Windows\r\n"
    "  mirelo-converter_x86.exe   on 32-bit Windows\r\n"
    "with whatever files it needs beside it. Put a mirelo-converter build here; the program runs it in this\r\n"
    "folder as: mirelo-converter_x64.exe -i INPUT -m MODE -j THREADS --scale_ratio RATIO [--noise_level N] -o OUTPUT\r\n")
endif()
