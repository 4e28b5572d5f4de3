#!/usr/bin/env python3
"""Fills the English translation file from the table below.

Run after `cmake --build build --target update_translations` has added new
source texts: each text found in the table gets its English, and the texts
the table lacks are listed (the build's check fails until they have one).
Usage: res/translations/fill_en.py [framvesta_en.ts]
"""
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

# (context or "*", Chinese source) -> English. "*" serves every context.
EN = {
    # the About box
    ("CAboutDlg", "Framvesta版本信息"): "About Framvesta",
    ("CAboutDlg", "把 MPEG-1 和 MPEG-2 视频的画面逐帧保存为 JPEG 或 BMP 图像。"):
        "Saves the frames of MPEG-1 and MPEG-2 video as JPEG or BMP pictures.",
    ("CAboutDlg", "作者："): "Author:",
    ("CAboutDlg", "Framvesta 的开发者"): "The Framvesta developers",
    ("CAboutDlg", "电邮："): "E-mail:",
    ("CAboutDlg", "如果您希望了解本软件的最新信息，请访问作者的主页:"):
        "For the latest news about this program, visit its home page:",
    ("CAboutDlg", "本软件供个人使用。转换他人的影片时，请遵守有关版权的法律。"):
        "This program is for personal use. When converting other people's films, respect the copyright laws.",
    ("CAboutDlg", "Framvesta 视频帧提取工具"): "Framvesta video frame extractor",
    ("CAboutDlg", "本软件的使用说明请见帮助页面:"): "How to use this program is told on the help page:",
    ("CAboutDlg", "Framvesta 帮助页面"): "Framvesta help page",
    # CD drives
    ("CCdDriveControl", "光盘正被其他程序使用"): "the disc is in use by another program",
    ("CCdDriveControl", "找不到光盘驱动器"): "no CD drive found",
    ("CCdDriveControl", "驱动器中没有光盘"): "there is no disc in the drive",
    ("CCdDriveControl", "驱动器拒绝了请求"): "the drive refused the request",
    ("CCdDriveControl", "无法弹出%1的光盘：%2。"): "Cannot eject the disc of %1: %2.",
    ("CCdDriveControl", "无法关闭%1的托盘：%2。"): "Cannot close the tray of %1: %2.",
    ("CCdDriveControl", "找不到光盘驱动器。"): "No CD drive found.",
    # the main window: groups and controls
    ("*", "1. 需转换的文件"): "1. File to convert",
    ("*", "源文件:"): "Source file:",
    ("*", "选择"): "Choose",
    ("*", "亮度:"): "Brightness:",
    ("*", "光盘弹出"): "Eject CD",
    ("*", "光盘弹入"): "Close tray",
    ("*", "6. 图像选项"): "6. Picture options",
    ("*", "图片格式:"): "Format:",
    ("*", "方形像素"): "Square pixels",
    ("*", "色彩:"): "Colours:",
    ("*", "原样"): "As is",
    ("*", "自动"): "Auto",
    ("*", "去隔行:"): "Deinterlace:",
    ("*", "关"): "Off",
    ("*", "混合"): "Blend",
    ("*", "单场"): "One field",
    ("*", "自适应"): "Adaptive",
    ("*", "保存当前帧"): "Save this frame",
    ("*", "平均此范围"): "Average range",
    ("*", "均值"): "Mean",
    ("*", "中值"): "Median",
    ("*", "快速JPEG"): "Fast JPEG",
    ("*", "JPG文件写得快两到三倍，文件约大一成，画质相同"):
        "JPG files are written two to three times as fast, about a tenth larger, at the same quality",
    ("*", "2. 设置转换范围"): "2. Range to convert",
    ("*", "播放"): "Play",
    ("*", "当前帧:"): "Current frame:",
    ("*", "跳转"): "Go to",
    ("*", "起始点"): "Set start",
    ("*", "终止点"): "Set end",
    ("*", "起始点:"): "Start:",
    ("*", "终止点:"): "End:",
    ("*", "3. 转换后的文件"): "3. Converted files",
    ("*", "存放新文件的目录:"): "Target folder:",
    ("*", "查看"): "View",
    ("*", "文件名前缀:"): "File name prefix:",
    ("*", "重新编号"): "Renumber",
    ("*", "只保存帧内图像帧"): "Intra frames only",
    ("*", "每"): "One in",
    ("*", "帧保存一次"): "frames saved",
    ("*", "没有权限"): "permission denied",
    ("ShellOps", "抱歉，在目标目录中找不到可查看的文件。"): "Sorry, the target folder holds no picture to view.",
    ("*", "JPG质量:"): "JPG quality:",
    ("*", "存为BMP"): "Save as BMP",
    ("*", "图像平滑:"): "Smoothing:",
    ("*", "无（一般故事片）"): "None (ordinary films)",
    ("*", "弱（高压缩率故事片）"): "Weak (highly compressed films)",
    ("*", "一般（一般动画片）"): "Normal (ordinary cartoons)",
    ("*", "强（高压缩率动画片）"): "Strong (highly compressed cartoons)",
    ("*", "4. 参数保存"): "4. Settings",
    ("*", "保存"): "Save",
    ("*", "调入"): "Load",
    ("*", "重置"): "Reset",
    ("*", "完成后关机"): "Power off when done",
    ("*", "5. 主要操作"): "5. Actions",
    ("*", "开始转换"): "Convert",
    ("*", "图像平均"): "Average pictures",
    ("*", "批量放大"): "Enlarge pictures",
    ("*", "版本"): "About",
    ("*", "帮助"): "Help",
    ("*", "退出"): "Quit",
    ("*", "停止"): "Stop",
    ("*", "停止转换"): "Stop converting",
    ("*", "开始"): "Start",
    # the main window: messages
    ("*", "请输入不超过%1个字符。"): "Please enter no more than %1 characters.",
    ("*", "文件名前缀不能包含“/”。"): "The file name prefix cannot contain \u201c/\u201d.",
    ("*", "正在读取视频文件……"): "Reading the video file\u2026",
    ("*", "共%d帧，%.2f帧/秒"): "%d frames, %.2f frames/s",
    ("*", "源文件%1已不存在（已被删除或所在的光盘、磁盘已卸载）。"):
        "The source file %1 is gone (deleted, or its disc or disk was unmounted).",
    ("*", "源文件%1已不存在（已被删除或所在的光盘、磁盘已卸载），转换未能进行。"):
        "The source file %1 is gone (deleted, or its disc or disk was unmounted); nothing was converted.",
    ("*", "MPEG Files (*.DAT *.MPG *.dat *.mpg)"): "MPEG Files (*.DAT *.MPG *.dat *.mpg)",
    ("*", "MPEG2 Video Files (*.M2V *.m2v)"): "MPEG2 Video Files (*.M2V *.m2v)",
    ("*", "MPEG1 Video Files (*.M1V *.m1v)"): "MPEG1 Video Files (*.M1V *.m1v)",
    ("*", "Video CD Images (*.cue *.bin *.nrg *.CUE *.BIN *.NRG)"):
        "Video CD Images (*.cue *.bin *.nrg *.CUE *.BIN *.NRG)",
    ("*", "All Files (*)"): "All Files (*)",
    ("*", "选择需转换的文件"): "Choose the file to convert",
    ("*", "选择存放新文件的目录"): "Choose the folder for the new files",
    ("*", "请先选择目标目录。"): "Please choose the target folder first.",
    ("*", "请先选择欲播放的MPEG文件。"): "Please choose the MPEG file to play first.",
    ("*", "抱歉，指定的目标目录不存在且无法创建，请重新选择。"):
        "Sorry, the target folder does not exist and cannot be created. Please choose another.",
    ("*", "起始点在终止点之后。"): "The start point is after the end point.",
    ("*", "从当前帧（第%1帧）继续转换？"): "Continue converting from the current frame (frame %1)?",
    ("*", "抱歉，找不到帮助文件Framvesta.htm。\n请下载完整的ZIP文件。"):
        "Sorry, the help file Framvesta.htm cannot be found.\nPlease download the complete archive.",
    ("*", "无法打开%1。"): "Cannot open %1.",
    ("*", "磁盘已满"): "the disk is full",
    ("*", "磁盘配额已用完"): "the disk quota is used up",
    ("*", "只读的文件系统"): "the file system is read-only",
    ("*", "同名的是一个目录"): "a folder of that name is in the way",
    ("*", "路径中有一项不是目录"): "a part of the path is not a folder",
    ("*", "文件或目录不存在"): "no such file or folder",
    ("*", "文件已存在"): "the file exists",
    ("*", "文件名太长"): "the file name is too long",
    ("*", "读写错误"): "input/output error",
    ("*", "打开的文件太多"): "too many open files",
    ("*", "内存不足"): "not enough memory",
    ("*", "无效的参数"): "invalid argument",
    ("*", "设备正忙"): "the device is busy",
    ("*", "系统错误%1"): "system error %1",
    ("*", "%1：%2"): "%1: %2",
    ("*", "文件中有NUL字节，不是文本文件"): "the file holds a NUL byte and is not a text file",
    ("*", "不是普通文件"): "not a regular file",
    ("*", "文件太大（超过1 MB），不是参数文件"): "too large for a settings file (over 1 MB)",
    ("*", "找不到文件%1。"): "The file %1 cannot be found.",
    ("*", "%1是一个目录，不是视频文件。"): "%1 is a folder, not a video file.",
    ("*", "无法读取文件%1：%2。"): "Cannot read the file %1: %2.",
    ("*", "文件%1是空的。"): "The file %1 is empty.",
    ("*", "%1是MPEG传输流，本程序不支持。请使用MPEG-1或MPEG-2节目流、系统流或视频基本流。"):
        "%1 is an MPEG transport stream, which this program does not read. "
        "Please use an MPEG-1 or MPEG-2 program stream, system stream or video elementary stream.",
    ("*", "%1使用了本程序不支持的编码方式。"): "%1 uses a coding tool this program does not support.",
    ("*", "读取文件%1时出错。"): "An error occurred while reading %1.",
    ("*", "内存不足，无法打开%1。"): "Not enough memory to open %1.",
    ("*", "抱歉，在您所选的文件中找不到任何可显示的画面。"):
        "Sorry, the chosen file holds no picture that can be shown.",
    ("*", "视频在此处损坏，无法继续解码"): "the video is damaged there and cannot be decoded further",
    ("*", "视频的时间码在此处中断，无法计算画面"): "the video's time codes break there and its pictures cannot be counted",
    ("*", "画面尺寸在此处变为%1×%2，无法解码新的尺寸"):
        "the picture size changes to %1\u00d7%2 there, and the new size cannot be decoded",
    ("*", "视频在此处结束"): "the video ends there",
    ("*", "有%1幅图像未能保存，转换已停止。"): "%1 pictures could not be saved; the conversion stopped.",
    ("*", "至少有%1幅图像未能保存，转换已停止。"): "At least %1 pictures could not be saved; the conversion stopped.",
    ("*", "有%1幅图像未能保存。"): "%1 pictures could not be saved.",
    ("*", "第一个原因：%1"): "First reason: %1",
    ("*", "第%1帧之后"): "after frame %1",
    ("*", "第%1帧之前"): "before frame %1",
    ("*", "转换未能完成：在第%1–%2帧的范围中，%3%4。"): "The conversion did not finish: in frames %1\u2013%2, %3 %4.",
    ("*", "转换已停止：已保存第%1–%2帧中的%3幅图像。"): "The conversion was stopped: %3 pictures of frames %1\u2013%2 were saved.",
    ("*", "已保存第%1–%2帧，共%3幅图像。"): "Frames %1\u2013%2 saved, %3 pictures in all.",
    ("*", "转换已停止，没有保存图像。"): "The conversion was stopped; no picture was saved.",
    ("*", "没有保存图像。"): "No picture was saved.",
    ("*", "其中%1幅图像的视频数据有损坏。"): "%1 of them come from damaged video data.",
    ("*", "转换没有完整结束，因此没有关机。"): "The conversion did not finish whole, so the computer was not powered off.",
    ("*", "无法关机：%1"): "Cannot power off: %1",
    ("*", "已保存第%1帧：%2"): "Frame %1 saved: %2",
    ("*", "无法解码此帧。"): "This frame cannot be decoded.",
    ("*", "第%1帧未能保存：%2"): "Frame %1 could not be saved: %2",
    ("*", "平均已停止，没有写入文件。"): "Averaging was stopped; no file was written.",
    ("*", "抱歉，此范围中没有可解码的画面。"): "Sorry, no picture of this range can be decoded.",
    ("*", "内存不足，无法生成平均图像。"): "Not enough memory for the average picture.",
    ("*", "已将第%1–%2帧（%3幅）的中值保存为%4。"): "The median of frames %1\u2013%2 (%3 pictures) was saved as %4.",
    ("*", "已将第%1–%2帧（%3幅）的均值保存为%4。"): "The mean of frames %1\u2013%2 (%3 pictures) was saved as %4.",
    ("*", "平均图像未能保存：%1"): "The average picture could not be saved: %1",
    ("*", "平均图像未能保存：目标目录中已有9999个同名文件。"):
        "The average picture could not be saved: the target folder holds 9999 files of that name already.",
    ("*", "请先选择需要重新编号的文件所在的目录。"): "Please choose the folder of the pictures to renumber first.",
    # scene stills and contact sheets
    ("*", "场景截图"): "Scene stills",
    ("*", "为范围内的每个镜头写入一幅截图（跳过黑场、模糊和重复的画面）"):
        "Writes one still for each shot of the range (skipping black, blurred and repeated frames)",
    ("*", "缩略图表"): "Contact sheet",
    ("*", "把范围内均匀分布的画面连同时间排成一幅缩略图表，写入目标目录并打开"):
        "Lays out frames spread evenly over the range, with their times, as one contact sheet, "
        "writes it into the target folder and opens it",
    ("*", "场景截图已停止：%1个镜头，已写入%2幅截图。"): "Scene stills stopped: %1 shots, %2 stills written.",
    ("*", "已找到%1个镜头，写入%2幅截图（第%3–%4帧）。"): "%1 shots found, %2 stills written (frames %3\u2013%4).",
    ("*", "有%1幅未能保存：%2"): "%1 could not be saved: %2",
    ("*", "缩略图表已停止，没有写入文件。"): "The contact sheet was stopped; no file was written.",
    ("*", "抱歉，未能生成缩略图表：%1"): "Sorry, the contact sheet could not be made: %1",
    ("*", "已将缩略图表保存为%1，但无法打开它。"): "The contact sheet was saved as %1, but it cannot be opened.",
    ("*", "缩略图表未能保存：%1"): "The contact sheet could not be saved: %1",
    ("*", "缩略图表未能保存：目标目录中已有9999个同名文件。"):
        "The contact sheet could not be saved: the target folder holds 9999 files of that name already.",
    # DVD titles
    ("*", "标题 %1（%2）"): "Title %1 (%2)",
    ("*", "正在读取光盘……"): "Reading the disc…",
    ("*", "此标题已加密（CSS），没有libdvdcss无法读取。"):
        "This title is encrypted (CSS) and cannot be read without libdvdcss.",
    ("*", "%1不是可读的DVD-Video（没有VIDEO_TS文件夹）。"):
        "%1 is not a DVD-Video that can be read (no VIDEO_TS folder).",
    ("*", "%1不是可读的DVD-Video：光盘上没有可读的VIDEO_TS.IFO。"):
        "%1 is not a DVD-Video: the disc has no readable VIDEO_TS.IFO.",
    ("*", "%1的标题表中没有可读的标题。"): "The title table of %1 names no title that can be read.",
    ("*", "%1的IFO文件已损坏，无法读取。"): "The IFO files of %1 are damaged and cannot be read.",
    # the picture tools
    ("*", "源文件类型:"): "Source type:",
    ("*", "源目录:"): "Source folder:",
    ("*", "目标文件:"): "Target file:",
    ("*", "同时放大至:"): "Also enlarge to:",
    ("*", "JPEG压缩率:"): "JPEG quality:",
    ("*", "自动编号"): "Number automatically",
    ("*", "结束后删除所有源文件"): "Delete all source files when done",
    ("*", "结束后自动关闭此对话框"): "Close this dialog when done",
    ("*", "正在处理:"): "Processing:",
    ("*", "请先选择目标文件。"): "Please choose the target file first.",
    ("*", "请先选择源目录。"): "Please choose the source folder first.",
    ("*", "抱歉，在指定的源目录下没有所需的文件。"): "Sorry, the source folder holds no file of the chosen type.",
    ("*", "图像融合失败。"): "The pictures could not be averaged.",
    ("*", "图像平均结果无法保存，源文件未被删除：\n"): "The average picture could not be saved; no source file was deleted:\n",
    ("*", "图像平均完毕。"): "Averaging done.",
    ("*", "\n其中%1个源文件未能移到回收站：\n%2"): "\n%1 source files could not be moved to the trash:\n%2",
    ("*", "放大倍率:"): "Enlarge:",
    ("*", "目标目录:"): "Target folder:",
    ("*", "放大完毕。"): "Enlarging done.",
    ("*", "\n其中%1个文件未能保存：\n%2"): "\n%1 files could not be saved:\n%2",
    ("*", "抱歉，在指定的目录下没有可处理的文件。"): "Sorry, the folder holds no file to process.",
    ("*", "编号完毕。"): "Renumbering done.",
    ("*", "\n其中%1个文件未能改名：\n%2"): "\n%1 files could not be renamed:\n%2",
    ("*", "放大至%1x%2..."): "Enlarging to %1x%2...",
    # the settings file
    ("SettingsFile", "原参数文件将被覆盖，继续吗？"): "The old settings file will be overwritten. Continue?",
    ("SettingsFile", "当前参数将被替换，继续吗？"): "The current settings will be replaced. Continue?",
    ("SettingsFile", "当前参数将被重置，继续吗？"): "The current settings will be reset. Continue?",
    ("SettingsFile", "参数保存完毕。"): "Settings saved.",
    ("SettingsFile", "参数调入完毕。"): "Settings loaded.",
    ("SettingsFile", "参数保存失败，原参数文件未被改动：\n"): "The settings could not be saved; the old settings file is unchanged:\n",
    ("SettingsFile", "参数文件无法读取，当前参数未被改动：\n"): "The settings file cannot be read; the current settings are unchanged:\n",
    # the program's command line
    ("main", "把MPEG-1和MPEG-2视频转换成编号的图像。"): "Turns MPEG-1 and MPEG-2 video into numbered pictures.",
    ("main", "界面语言：zh（中文）或en（英文）；默认随系统区域设置。"):
        "The window's language: zh (Chinese) or en (English); by default the system locale's.",
    ("main", "要打开的视频文件"): "a video file to open",
}

# Texts that are English or symbols already stay as they are.
def is_plain(text):
    return all(ord(ch) < 0x2e80 for ch in text)


def main():
    path = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).with_name("framvesta_en.ts"))
    tree = ET.parse(path)
    missing = []
    for context in tree.getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            translation = message.find("translation")
            english = EN.get((name, source), EN.get(("*", source)))
            if english is None and is_plain(source):
                english = source
            if english is None:
                missing.append(f"{name}: {source!r}")
                continue
            translation.text = english
            translation.attrib.pop("type", None)
    ET.indent(tree, space="    ")
    with open(path, "wb") as out:
        out.write(b'<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
        tree.write(out, encoding="utf-8", xml_declaration=False)
        out.write(b"\n")
    for m in missing:
        print("no English for", m, file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
