#!/bin/sh
# Checks what the plug-in offers and needs: it exports only the three entry
# points and the component's external classes, and it links only the
# platform's libraries and the C/C++ runtime.
# Usage: plugin_exports_check.sh path/to/libwatermark.so
set -eu
lib="$1"
classes='IniFile|WMData|WMDataGlobal|WMDataPage|WMDataPrimitive|WMDataTextPrimitive|WMDataImagePrimitive|WMMarkup|View'

exports=$(nm -DC --defined-only "$lib" | sed -E 's/^[0-9a-f]+ [A-Za-z] //')
unexpected=$(printf '%s\n' "$exports" |
  grep -vE '^(KestDllCreateComponent|KestDllInit|KestDllTerminate)$' |
  grep -vE "^((typeinfo|typeinfo name|vtable|VTT) for |(non-)?virtual thunk to )?watermark::($classes)(::|\$)" ||
  true)
if [ -n "$unexpected" ]; then
  echo "exported but not part of the component's interface:"
  printf '%s\n' "$unexpected"
  exit 1
fi
for entry in KestDllCreateComponent KestDllInit KestDllTerminate \
    'watermark::WMMarkup::IsViewing()' 'watermark::WMMarkup::IsPrinting()'; do
  printf '%s\n' "$exports" | grep -qxF "$entry" || { echo "missing export $entry"; exit 1; }
done

needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
foreign=$(printf '%s\n' "$needed" |
  grep -vE '^lib(kestk|kestg|dom|kestkutils)\.so(\.[0-9]+)*$' |
  grep -vE '^(libstdc\+\+\.so|libgcc_s\.so|libc\.so|libm\.so)' || true)
if [ -n "$foreign" ]; then
  echo "links more than the platform and the C/C++ runtime:"
  printf '%s\n' "$foreign"
  exit 1
fi
echo "exports and dependencies as expected"
