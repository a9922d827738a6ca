#!/usr/bin/env bash
# Composes the 422 x 412 main window from the committed pictures, at the places and with the
# cuts the windows use, to see that the pieces fit together before the skin engine draws
# them: the background as a nine-slice (30, 34, 80, 100), pages 25 px below the top, the
# ready page with and without a drive, the checking page at 50 %, the normal result after
# its tick, the shrunk result at 38 of 152 columns, the failed page. Texts are set in the
# WenQuanYi Micro Hei font at the sizes of their markup; the caption's title and buttons
# belong to the skin and are only sketched. Developer tool; needs ImageMagick.
#   tools/art/mock_window.sh [output folder]     default build-art/
set -euo pipefail
cd "$(dirname "$0")/../.."
img=src/resources/images
out=${1:-build-art}
mkdir -p "$out"
command -v convert >/dev/null 2>&1 || { echo "mock_window: ImageMagick is missing" >&2; exit 1; }
font=$(fc-match -f '%{file}' 'WenQuanYi Micro Hei')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

readonly W=422 H=412 PAGE_Y=25

# nine_slice SRC WIDTH HEIGHT LEFT TOP RIGHT BOTTOM OUT: corners kept, edges and middle
# stretched, as the frame's draw mode 7 does.
nine_slice() {
  local src=$1 w=$2 h=$3 l=$4 t=$5 r=$6 b=$7 dst=$8 sw sh
  read -r sw sh < <(identify -format '%w %h\n' "$src")
  local sx=(0 "$l" $((sw - r))) sws=("$l" $((sw - l - r)) "$r")
  local sy=(0 "$t" $((sh - b))) shs=("$t" $((sh - t - b)) "$b")
  local dx=(0 "$l" $((w - r))) dws=("$l" $((w - l - r)) "$r")
  local dy=(0 "$t" $((h - b))) dhs=("$t" $((h - t - b)) "$b")
  local args=(-size "${w}x${h}" xc:none) i j
  for i in 0 1 2; do
    for j in 0 1 2; do
      args+=( '(' "$src" -crop "${sws[$j]}x${shs[$i]}+${sx[$j]}+${sy[$i]}" +repage
              -filter box -resize "${dws[$j]}x${dhs[$i]}!" ')'
              -geometry "+${dx[$j]}+${dy[$i]}" -composite )
    done
  done
  convert "${args[@]}" "$dst"
}

# The window background every page starts from.
nine_slice "$img/212.png" "$W" "$H" 30 34 80 100 "$work/background.png"

# A button of any size from one frame of a 4-frame strip, as a nine-slice with margins of 4.
button() {
  local strip=$1 frame=$2 w=$3 h=$4 dst=$5 sw sh fw
  read -r sw sh < <(identify -format '%w %h\n' "$strip")
  fw=$((sw / 4))
  convert "$strip" -crop "${fw}x${sh}+$((frame * fw))+0" +repage "$work/frame.png"
  if [[ $fw -eq $w && $sh -eq $h ]]; then cp "$work/frame.png" "$dst"; else
    nine_slice "$work/frame.png" "$w" "$h" 4 4 4 4 "$dst"; fi
}

# Drawing operations are gathered per page, then run in one convert call.
ops=()
reset_page() { ops=(); }
# place FILE X Y [CROP]: at page coordinates.
place() {
  local file=$1 x=$2 y=$3 crop=${4:-}
  if [[ -n "$crop" ]]; then
    ops+=( '(' "$file" -crop "$crop" +repage ')' -geometry "+$x+$((y + PAGE_Y))" -composite )
  else
    ops+=( "$file" -geometry "+$x+$((y + PAGE_Y))" -composite )
  fi
}
# text X Y PX COLOUR BOLD STRING: one line in a label box whose top-left is X, Y (page
# coordinates), centred in a box of BOX px height.
text() {
  local x=$1 y=$2 px=$3 colour=$4 bold=$5 string=$6 box=${7:-0}
  local top=$((y + PAGE_Y + (box > 0 ? (box - px * 4 / 3) / 2 : 0)))
  local stroke=(-stroke none)
  [[ "$bold" == bold ]] && stroke=(-stroke "$colour" -strokewidth 0.45)
  ops+=( -font "$font" -pointsize "$px" -density 72 -fill "$colour" "${stroke[@]}"
         -gravity NorthWest -annotate "+$x+$top" "$string" -stroke none )
}
# para X Y WIDTH PX COLOUR STRING: wrapped text.
para() {
  local x=$1 y=$2 w=$3 px=$4 colour=$5 string=$6
  ops+=( '(' -background none -font "$font" -pointsize "$px" -density 72 -fill "$colour"
         -interline-spacing 3 -size "${w}x" caption:"$string" +size ')'
         -geometry "+$x+$((y + PAGE_Y))" -composite )
}
# The caption bar is the skin's; sketched here only to judge the band behind it.
caption() {
  ops+=( -font "$font" -pointsize 12 -density 72 -fill white -gravity NorthWest
         -annotate +10+6 "KovU盘鉴定器" -stroke white -strokewidth 1.4
         -draw "line 372,12 380,12" -draw "line 398,8 406,16" -draw "line 406,8 398,16"
         -stroke none )
}
# button_at STRIP FRAME X Y W H LABEL: a push button with the skin's label colour.
button_at() {
  local strip=$1 frame=$2 x=$3 y=$4 w=$5 h=$6 label=$7 n
  n=$work/button-$x-$y.png
  button "$strip" "$frame" "$w" "$h" "$n"
  place "$n" "$x" "$y"
  [[ -n "$label" ]] && ops+=( '(' -background none -font "$font" -pointsize 12 -density 72
        -fill 'rgb(77,87,98)' label:"$label" ')' -gravity NorthWest
        -geometry "+$((x + (w - ${#label} * 12) / 2))+$((y + PAGE_Y + (h - 16) / 2))" -composite )
  return 0
}
render() { convert "$work/background.png" "${ops[@]}" "$out/$1"; echo "mock_window: $out/$1"; }

notice_heading="提醒！"
# caption: breaks lines only at blanks, so this line breaks after "Kov" where the program's
# own text layout would break between any two Chinese characters; the box's room is the same.
notice_text="    缩水U盘是由小容量U盘篡改而成，Kov U盘鉴定器协助您发现缩水U盘，保障您的数据安全！U盘鉴定结果仅作为参考依据，建议您在正规网店或专卖店中购买U盘。"
grey='rgb(102,102,102)'
dark='rgb(62,62,62)'

ready_page() {  # $1: drive or none
  reset_page; caption
  if [[ $1 == drive ]]; then
    text 21 22 14 black bold "准备鉴定U盘 E:[Generic Flash Disk]" 26
    text 331 23 12 'rgb(0,0,255)' plain "鉴定其它U盘" 20
    place "$img/224.png" 105 90
    place "$img/206.png" 134 224 160x52+0+0
  else
    text 21 22 14 black bold "未检测到U盘，请插入U盘后开始鉴定" 26
    place "$img/217.png" 105 90
    place "$img/206.png" 134 224 160x52+480+0
  fi
  place "$img/211.png" 11 295
  text $((11 + 25)) 297 12 black bold "$notice_heading"
  para $((11 + 10)) $((295 + 22)) 380 12 "$grey" "$notice_text"
}

progress_bar() {  # X Y WIDTH PERCENT: the track tiled and the fill cut as the bar draws them
  local x0=$1 y0=$2 bw=$3 pct=$4 w=18 x b
  place "$img/208.png" "$x0" "$y0" 5x15+0+0
  x=5
  while ((x < bw)); do
    if ((x + w - 10 > bw - 5)); then place "$img/208.png" $((x0 + bw - 5 - (w - 10))) "$y0" 8x15+5+0
    else place "$img/208.png" $((x0 + x)) "$y0" 8x15+5+0; fi
    x=$((x + w - 10))
  done
  place "$img/208.png" $((x0 + bw - 5)) "$y0" 5x15+13+0
  b=$((pct * bw / 100))
  if ((b > 18)); then
    place "$img/210.png" "$x0" "$y0"
    convert "$img/209.png" -filter box -resize "$((b - 6 - 12))x15!" "$work/fill.png"
    place "$work/fill.png" $((x0 + 12)) "$y0"
    place "$img/210.png" $((x0 + b - 6)) "$y0" 6x15+12+0
  elif ((b > 4)); then
    convert "$img/210.png" -filter box -resize "${b}x15!" "$work/fill.png"
    place "$work/fill.png" "$x0" "$y0"
  fi
}

checking_page() {
  reset_page; caption
  text 21 39 14 black bold "鉴定进行中，为了防止数据丢失请不要拔出U盘或关机" 22
  text 21 127 12 "$dark" plain "正在鉴定..." 16
  progress_bar 21 145 376 50
  text 16 284 12 "$dark" plain "提示：" 20
  text 16 304 12 "$dark" plain "为了保证结果精确，鉴定过程可能需要数分钟，请耐心等待。" 19
  button_at "$img/213.png" 0 357 345 50 25 "取消"
}

share_row() {  # Y
  text 235 "$1" 12 black plain "分享到 :" 18
  place "$img/226.png" 280 "$1"
  text 300 "$1" 12 'rgb(0,0,255)' plain "新浪微博" 18
}

normal_page() {
  reset_page; caption
  text 21 22 16 black bold "您的U盘容量约为7.27 GB" 26
  text 21 53 12 "$grey" plain "与系统识别容量7.27 GB对比，U盘容量应该正常。鉴定结果仅供参考。" 26
  place "$img/222.png" 105 128
  place "$img/223.png" $((105 + 49)) $((128 + 8))
  place "$img/232.png" $((105 + 107)) $((128 + 26)) 40x30+520+0
  share_row 346
  button_at "$img/213.png" 0 359 343 50 25 "返回"
}

shrunk_page() {  # PX: green columns
  local px=$1
  reset_page; caption
  text 21 22 14 black bold "您的U盘真实容量为1.85 GB" 26
  text 20 50 12 "$grey" plain "经过与系统标示容量7.27 GB对比，鉴定为缩水U盘！" 20
  place "$img/221.png" 105 90
  ((px > 0)) && place "$img/223.png" $((105 + 49)) $((90 + 8)) "${px}x71+0+0"
  place "$img/225.png" $((105 + 49 + px)) $((90 + 8)) "$((152 - px))x71+${px}+0"
  place "$img/229.png" 70 197
  text 90 195 12 black plain "真实容量：1.85 GB" 16
  place "$img/230.png" 227 197
  text 248 195 12 black plain "缩水容量：5.41 GB" 16
  para 22 243 376 12 "$grey" "提示：缩水U盘是指小容量冒充大容量的U盘，通常会带来数据丢失，延误工作等后果。为了避免数据丢失，建议您在使用中不要存储超过1.85 GB的数据!"
  share_row 348
  button_at "$img/213.png" 1 359 345 50 25 "返回"
}

failed_page() {
  reset_page; caption
  text 21 22 14 black bold "哎呀，U盘可能掉了，请返回重新插入U盘" 26
  place "$img/221.png" 105 110
  button_at "$img/213.png" 2 320 343 76 25 "返回"
}

ready_page drive; render mock_ready.png
ready_page none; render mock_ready_no_drive.png
checking_page; render mock_checking.png
normal_page; render mock_normal.png
shrunk_page 38; render mock_shrunk.png
failed_page; render mock_failed.png

convert "$out/mock_ready.png" "$out/mock_ready_no_drive.png" "$out/mock_checking.png" +append \
    \( "$out/mock_normal.png" "$out/mock_shrunk.png" "$out/mock_failed.png" +append \) \
    -background '#9AA3AD' -append +repage "$out/mock_pages.png"
echo "mock_window: $out/mock_pages.png"
