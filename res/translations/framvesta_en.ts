<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>Framvesta版本信息</source>
        <translation>About Framvesta</translation>
    </message>
    <message>
        <source>把 MPEG-1 和 MPEG-2 视频的画面逐帧保存为 JPEG 或 BMP 图像。</source>
        <translation>Saves the frames of MPEG-1 and MPEG-2 video as JPEG or BMP pictures.</translation>
    </message>
    <message>
        <source>作者：</source>
        <translation>Author:</translation>
    </message>
    <message>
        <source>Framvesta 的开发者</source>
        <translation>The Framvesta developers</translation>
    </message>
    <message>
        <source>电邮：</source>
        <translation>E-mail:</translation>
    </message>
    <message>
        <source>如果您希望了解本软件的最新信息，请访问作者的主页:</source>
        <translation>For the latest news about this program, visit its home page:</translation>
    </message>
    <message>
        <source>本软件供个人使用。转换他人的影片时，请遵守有关版权的法律。</source>
        <translation>This program is for personal use. When converting other people&apos;s films, respect the copyright laws.</translation>
    </message>
    <message>
        <source>Framvesta 视频帧提取工具</source>
        <translation>Framvesta video frame extractor</translation>
    </message>
    <message>
        <source>本软件的使用说明请见帮助页面:</source>
        <translation>How to use this program is told on the help page:</translation>
    </message>
    <message>
        <source>Framvesta 帮助页面</source>
        <translation>Framvesta help page</translation>
    </message>
</context>
<context>
    <name>CCdDriveControl</name>
    <message>
        <source>光盘正被其他程序使用</source>
        <translation>the disc is in use by another program</translation>
    </message>
    <message>
        <source>没有权限</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>找不到光盘驱动器</source>
        <translation>no CD drive found</translation>
    </message>
    <message>
        <source>驱动器中没有光盘</source>
        <translation>there is no disc in the drive</translation>
    </message>
    <message>
        <source>驱动器拒绝了请求</source>
        <translation>the drive refused the request</translation>
    </message>
    <message>
        <source>无法弹出%1的光盘：%2。</source>
        <translation>Cannot eject the disc of %1: %2.</translation>
    </message>
    <message>
        <source>无法关闭%1的托盘：%2。</source>
        <translation>Cannot close the tray of %1: %2.</translation>
    </message>
    <message>
        <source>找不到光盘驱动器。</source>
        <translation>No CD drive found.</translation>
    </message>
</context>
<context>
    <name>CMainDlg</name>
    <message>
        <source>1. 需转换的文件</source>
        <translation>1. File to convert</translation>
    </message>
    <message>
        <source>源文件:</source>
        <translation>Source file:</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>亮度:</source>
        <translation>Brightness:</translation>
    </message>
    <message>
        <source>光盘弹出</source>
        <translation>Eject CD</translation>
    </message>
    <message>
        <source>光盘弹入</source>
        <translation>Close tray</translation>
    </message>
    <message>
        <source>6. 图像选项</source>
        <translation>6. Picture options</translation>
    </message>
    <message>
        <source>图片格式:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>方形像素</source>
        <translation>Square pixels</translation>
    </message>
    <message>
        <source>色彩:</source>
        <translation>Colours:</translation>
    </message>
    <message>
        <source>原样</source>
        <translation>As is</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>去隔行:</source>
        <translation>Deinterlace:</translation>
    </message>
    <message>
        <source>关</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>混合</source>
        <translation>Blend</translation>
    </message>
    <message>
        <source>单场</source>
        <translation>One field</translation>
    </message>
    <message>
        <source>自适应</source>
        <translation>Adaptive</translation>
    </message>
    <message>
        <source>保存当前帧</source>
        <translation>Save this frame</translation>
    </message>
    <message>
        <source>平均此范围</source>
        <translation>Average range</translation>
    </message>
    <message>
        <source>均值</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>中值</source>
        <translation>Median</translation>
    </message>
    <message>
        <source>快速JPEG</source>
        <translation>Fast JPEG</translation>
    </message>
    <message>
        <source>JPG文件写得快两到三倍，文件约大一成，画质相同</source>
        <translation>JPG files are written two to three times as fast, about a tenth larger, at the same quality</translation>
    </message>
    <message>
        <source>2. 设置转换范围</source>
        <translation>2. Range to convert</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>当前帧:</source>
        <translation>Current frame:</translation>
    </message>
    <message>
        <source>跳转</source>
        <translation>Go to</translation>
    </message>
    <message>
        <source>起始点</source>
        <translation>Set start</translation>
    </message>
    <message>
        <source>终止点</source>
        <translation>Set end</translation>
    </message>
    <message>
        <source>起始点:</source>
        <translation>Start:</translation>
    </message>
    <message>
        <source>终止点:</source>
        <translation>End:</translation>
    </message>
    <message>
        <source>3. 转换后的文件</source>
        <translation>3. Converted files</translation>
    </message>
    <message>
        <source>存放新文件的目录:</source>
        <translation>Target folder:</translation>
    </message>
    <message>
        <source>查看</source>
        <translation>View</translation>
    </message>
    <message>
        <source>文件名前缀:</source>
        <translation>File name prefix:</translation>
    </message>
    <message>
        <source>重新编号</source>
        <translation>Renumber</translation>
    </message>
    <message>
        <source>只保存帧内图像帧</source>
        <translation>Intra frames only</translation>
    </message>
    <message>
        <source>每</source>
        <translation>One in</translation>
    </message>
    <message>
        <source>帧保存一次</source>
        <translation>frames saved</translation>
    </message>
    <message>
        <source>JPG质量:</source>
        <translation>JPG quality:</translation>
    </message>
    <message>
        <source>存为BMP</source>
        <translation>Save as BMP</translation>
    </message>
    <message>
        <source>图像平滑:</source>
        <translation>Smoothing:</translation>
    </message>
    <message>
        <source>无（一般故事片）</source>
        <translation>None (ordinary films)</translation>
    </message>
    <message>
        <source>弱（高压缩率故事片）</source>
        <translation>Weak (highly compressed films)</translation>
    </message>
    <message>
        <source>一般（一般动画片）</source>
        <translation>Normal (ordinary cartoons)</translation>
    </message>
    <message>
        <source>强（高压缩率动画片）</source>
        <translation>Strong (highly compressed cartoons)</translation>
    </message>
    <message>
        <source>4. 参数保存</source>
        <translation>4. Settings</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>调入</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>完成后关机</source>
        <translation>Power off when done</translation>
    </message>
    <message>
        <source>5. 主要操作</source>
        <translation>5. Actions</translation>
    </message>
    <message>
        <source>开始转换</source>
        <translation>Convert</translation>
    </message>
    <message>
        <source>图像平均</source>
        <translation>Average pictures</translation>
    </message>
    <message>
        <source>批量放大</source>
        <translation>Enlarge pictures</translation>
    </message>
    <message>
        <source>版本</source>
        <translation>About</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>请输入不超过%1个字符。</source>
        <translation>Please enter no more than %1 characters.</translation>
    </message>
    <message>
        <source>文件名前缀不能包含“/”。</source>
        <translation>The file name prefix cannot contain “/”.</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>停止转换</source>
        <translation>Stop converting</translation>
    </message>
    <message>
        <source>正在读取视频文件……</source>
        <translation>Reading the video file…</translation>
    </message>
    <message>
        <source>共%d帧，%.2f帧/秒</source>
        <translation>%d frames, %.2f frames/s</translation>
    </message>
    <message>
        <source>源文件%1已不存在（已被删除或所在的光盘、磁盘已卸载）。</source>
        <translation>The source file %1 is gone (deleted, or its disc or disk was unmounted).</translation>
    </message>
    <message>
        <source>MPEG Files (*.DAT *.MPG *.dat *.mpg)</source>
        <translation>MPEG Files (*.DAT *.MPG *.dat *.mpg)</translation>
    </message>
    <message>
        <source>MPEG2 Video Files (*.M2V *.m2v)</source>
        <translation>MPEG2 Video Files (*.M2V *.m2v)</translation>
    </message>
    <message>
        <source>MPEG1 Video Files (*.M1V *.m1v)</source>
        <translation>MPEG1 Video Files (*.M1V *.m1v)</translation>
    </message>
    <message>
        <source>Video CD Images (*.cue *.bin *.nrg *.CUE *.BIN *.NRG)</source>
        <translation>Video CD Images (*.cue *.bin *.nrg *.CUE *.BIN *.NRG)</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>All Files (*)</translation>
    </message>
    <message>
        <source>选择需转换的文件</source>
        <translation>Choose the file to convert</translation>
    </message>
    <message>
        <source>选择存放新文件的目录</source>
        <translation>Choose the folder for the new files</translation>
    </message>
    <message>
        <source>请先选择目标目录。</source>
        <translation>Please choose the target folder first.</translation>
    </message>
    <message>
        <source>请先选择欲播放的MPEG文件。</source>
        <translation>Please choose the MPEG file to play first.</translation>
    </message>
    <message>
        <source>抱歉，指定的目标目录不存在且无法创建，请重新选择。</source>
        <translation>Sorry, the target folder does not exist and cannot be created. Please choose another.</translation>
    </message>
    <message>
        <source>起始点在终止点之后。</source>
        <translation>The start point is after the end point.</translation>
    </message>
    <message>
        <source>源文件%1已不存在（已被删除或所在的光盘、磁盘已卸载），转换未能进行。</source>
        <translation>The source file %1 is gone (deleted, or its disc or disk was unmounted); nothing was converted.</translation>
    </message>
    <message>
        <source>从当前帧（第%1帧）继续转换？</source>
        <translation>Continue converting from the current frame (frame %1)?</translation>
    </message>
    <message>
        <source>抱歉，找不到帮助文件Framvesta.htm。
请下载完整的ZIP文件。</source>
        <translation>Sorry, the help file Framvesta.htm cannot be found.
Please download the complete archive.</translation>
    </message>
    <message>
        <source>无法打开%1。</source>
        <translation>Cannot open %1.</translation>
    </message>
    <message>
        <source>磁盘已满</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>磁盘配额已用完</source>
        <translation>the disk quota is used up</translation>
    </message>
    <message>
        <source>没有权限</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>只读的文件系统</source>
        <translation>the file system is read-only</translation>
    </message>
    <message>
        <source>同名的是一个目录</source>
        <translation>a folder of that name is in the way</translation>
    </message>
    <message>
        <source>路径中有一项不是目录</source>
        <translation>a part of the path is not a folder</translation>
    </message>
    <message>
        <source>文件或目录不存在</source>
        <translation>no such file or folder</translation>
    </message>
    <message>
        <source>文件已存在</source>
        <translation>the file exists</translation>
    </message>
    <message>
        <source>文件名太长</source>
        <translation>the file name is too long</translation>
    </message>
    <message>
        <source>读写错误</source>
        <translation>input/output error</translation>
    </message>
    <message>
        <source>打开的文件太多</source>
        <translation>too many open files</translation>
    </message>
    <message>
        <source>内存不足</source>
        <translation>not enough memory</translation>
    </message>
    <message>
        <source>无效的参数</source>
        <translation>invalid argument</translation>
    </message>
    <message>
        <source>设备正忙</source>
        <translation>the device is busy</translation>
    </message>
    <message>
        <source>系统错误%1</source>
        <translation>system error %1</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>文件中有NUL字节，不是文本文件</source>
        <translation>the file holds a NUL byte and is not a text file</translation>
    </message>
    <message>
        <source>找不到文件%1。</source>
        <translation>The file %1 cannot be found.</translation>
    </message>
    <message>
        <source>%1是一个目录，不是视频文件。</source>
        <translation>%1 is a folder, not a video file.</translation>
    </message>
    <message>
        <source>无法读取文件%1：%2。</source>
        <translation>Cannot read the file %1: %2.</translation>
    </message>
    <message>
        <source>文件%1是空的。</source>
        <translation>The file %1 is empty.</translation>
    </message>
    <message>
        <source>%1是MPEG传输流，本程序不支持。请使用MPEG-1或MPEG-2节目流、系统流或视频基本流。</source>
        <translation>%1 is an MPEG transport stream, which this program does not read. Please use an MPEG-1 or MPEG-2 program stream, system stream or video elementary stream.</translation>
    </message>
    <message>
        <source>%1使用了本程序不支持的编码方式。</source>
        <translation>%1 uses a coding tool this program does not support.</translation>
    </message>
    <message>
        <source>读取文件%1时出错。</source>
        <translation>An error occurred while reading %1.</translation>
    </message>
    <message>
        <source>内存不足，无法打开%1。</source>
        <translation>Not enough memory to open %1.</translation>
    </message>
    <message>
        <source>抱歉，在您所选的文件中找不到任何可显示的画面。</source>
        <translation>Sorry, the chosen file holds no picture that can be shown.</translation>
    </message>
    <message>
        <source>视频在此处损坏，无法继续解码</source>
        <translation>the video is damaged there and cannot be decoded further</translation>
    </message>
    <message>
        <source>视频的时间码在此处中断，无法计算画面</source>
        <translation>the video&apos;s time codes break there and its pictures cannot be counted</translation>
    </message>
    <message>
        <source>画面尺寸在此处变为%1×%2，无法解码新的尺寸</source>
        <translation>the picture size changes to %1×%2 there, and the new size cannot be decoded</translation>
    </message>
    <message>
        <source>视频在此处结束</source>
        <translation>the video ends there</translation>
    </message>
    <message>
        <source>有%1幅图像未能保存，转换已停止。</source>
        <translation>%1 pictures could not be saved; the conversion stopped.</translation>
    </message>
    <message>
        <source>至少有%1幅图像未能保存，转换已停止。</source>
        <translation>At least %1 pictures could not be saved; the conversion stopped.</translation>
    </message>
    <message>
        <source>有%1幅图像未能保存。</source>
        <translation>%1 pictures could not be saved.</translation>
    </message>
    <message>
        <source>第一个原因：%1</source>
        <translation>First reason: %1</translation>
    </message>
    <message>
        <source>第%1帧之后</source>
        <translation>after frame %1</translation>
    </message>
    <message>
        <source>第%1帧之前</source>
        <translation>before frame %1</translation>
    </message>
    <message>
        <source>转换未能完成：在第%1–%2帧的范围中，%3%4。</source>
        <translation>The conversion did not finish: in frames %1–%2, %3 %4.</translation>
    </message>
    <message>
        <source>转换已停止：已保存第%1–%2帧中的%3幅图像。</source>
        <translation>The conversion was stopped: %3 pictures of frames %1–%2 were saved.</translation>
    </message>
    <message>
        <source>已保存第%1–%2帧，共%3幅图像。</source>
        <translation>Frames %1–%2 saved, %3 pictures in all.</translation>
    </message>
    <message>
        <source>转换已停止，没有保存图像。</source>
        <translation>The conversion was stopped; no picture was saved.</translation>
    </message>
    <message>
        <source>没有保存图像。</source>
        <translation>No picture was saved.</translation>
    </message>
    <message>
        <source>其中%1幅图像的视频数据有损坏。</source>
        <translation>%1 of them come from damaged video data.</translation>
    </message>
    <message>
        <source>转换没有完整结束，因此没有关机。</source>
        <translation>The conversion did not finish whole, so the computer was not powered off.</translation>
    </message>
    <message>
        <source>无法关机：%1</source>
        <translation>Cannot power off: %1</translation>
    </message>
    <message>
        <source>已保存第%1帧：%2</source>
        <translation>Frame %1 saved: %2</translation>
    </message>
    <message>
        <source>无法解码此帧。</source>
        <translation>This frame cannot be decoded.</translation>
    </message>
    <message>
        <source>第%1帧未能保存：%2</source>
        <translation>Frame %1 could not be saved: %2</translation>
    </message>
    <message>
        <source>平均已停止，没有写入文件。</source>
        <translation>Averaging was stopped; no file was written.</translation>
    </message>
    <message>
        <source>抱歉，此范围中没有可解码的画面。</source>
        <translation>Sorry, no picture of this range can be decoded.</translation>
    </message>
    <message>
        <source>内存不足，无法生成平均图像。</source>
        <translation>Not enough memory for the average picture.</translation>
    </message>
    <message>
        <source>已将第%1–%2帧（%3幅）的中值保存为%4。</source>
        <translation>The median of frames %1–%2 (%3 pictures) was saved as %4.</translation>
    </message>
    <message>
        <source>已将第%1–%2帧（%3幅）的均值保存为%4。</source>
        <translation>The mean of frames %1–%2 (%3 pictures) was saved as %4.</translation>
    </message>
    <message>
        <source>平均图像未能保存：%1</source>
        <translation>The average picture could not be saved: %1</translation>
    </message>
    <message>
        <source>平均图像未能保存：目标目录中已有9999个同名文件。</source>
        <translation>The average picture could not be saved: the target folder holds 9999 files of that name already.</translation>
    </message>
    <message>
        <source>请先选择需要重新编号的文件所在的目录。</source>
        <translation>Please choose the folder of the pictures to renumber first.</translation>
    </message>
    <message>
        <source>场景截图</source>
        <translation>Scene stills</translation>
    </message>
    <message>
        <source>为范围内的每个镜头写入一幅截图（跳过黑场、模糊和重复的画面）</source>
        <translation>Writes one still for each shot of the range (skipping black, blurred and repeated frames)</translation>
    </message>
    <message>
        <source>缩略图表</source>
        <translation>Contact sheet</translation>
    </message>
    <message>
        <source>把范围内均匀分布的画面连同时间排成一幅缩略图表，写入目标目录并打开</source>
        <translation>Lays out frames spread evenly over the range, with their times, as one contact sheet, writes it into the target folder and opens it</translation>
    </message>
    <message>
        <source>场景截图已停止：%1个镜头，已写入%2幅截图。</source>
        <translation>Scene stills stopped: %1 shots, %2 stills written.</translation>
    </message>
    <message>
        <source>已找到%1个镜头，写入%2幅截图（第%3–%4帧）。</source>
        <translation>%1 shots found, %2 stills written (frames %3–%4).</translation>
    </message>
    <message>
        <source>有%1幅未能保存：%2</source>
        <translation>%1 could not be saved: %2</translation>
    </message>
    <message>
        <source>缩略图表已停止，没有写入文件。</source>
        <translation>The contact sheet was stopped; no file was written.</translation>
    </message>
    <message>
        <source>抱歉，未能生成缩略图表：%1</source>
        <translation>Sorry, the contact sheet could not be made: %1</translation>
    </message>
    <message>
        <source>已将缩略图表保存为%1，但无法打开它。</source>
        <translation>The contact sheet was saved as %1, but it cannot be opened.</translation>
    </message>
    <message>
        <source>缩略图表未能保存：%1</source>
        <translation>The contact sheet could not be saved: %1</translation>
    </message>
    <message>
        <source>缩略图表未能保存：目标目录中已有9999个同名文件。</source>
        <translation>The contact sheet could not be saved: the target folder holds 9999 files of that name already.</translation>
    </message>
    <message>
        <source>DVD (*.iso *.ISO VIDEO_TS.IFO video_ts.ifo)</source>
        <translation>DVD (*.iso *.ISO VIDEO_TS.IFO video_ts.ifo)</translation>
    </message>
    <message>
        <source>标题 %1（%2）</source>
        <translation>Title %1 (%2)</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>文件太大（超过1 MB），不是参数文件</source>
        <translation>too large for a settings file (over 1 MB)</translation>
    </message>
    <message>
        <source>正在读取光盘……</source>
        <translation>Reading the disc…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>无法读取%1：没有安装读取DVD所需的辅助程序framvesta-dvdifo。</source>
        <translation>%1 cannot be read: the helper program framvesta-dvdifo, which reads DVDs, is not installed.</translation>
    </message>
    <message>
        <source>视频在此处无法读取（读取错误，光盘可能已取出）</source>
        <translation>the video cannot be read there (a read error; was the disc taken out?)</translation>
    </message>
    <message>
        <source>%1不是可读的DVD-Video（没有VIDEO_TS文件夹）。</source>
        <translation>%1 is not a DVD-Video that can be read (no VIDEO_TS folder).</translation>
    </message>
    <message>
        <source>%1不是可读的DVD-Video：光盘上没有可读的VIDEO_TS.IFO。</source>
        <translation>%1 is not a DVD-Video: the disc has no readable VIDEO_TS.IFO.</translation>
    </message>
    <message>
        <source>%1的标题表中没有可读的标题。</source>
        <translation>The title table of %1 names no title that can be read.</translation>
    </message>
    <message>
        <source>%1的IFO文件已损坏，无法读取。</source>
        <translation>The IFO files of %1 are damaged and cannot be read.</translation>
    </message>
    <message>
        <source>此标题已加密（CSS），没有libdvdcss无法读取。</source>
        <translation>This title is encrypted (CSS) and cannot be read without libdvdcss.</translation>
    </message>
</context>
<context>
    <name>CMergeImageDlg</name>
    <message>
        <source>图像平均</source>
        <translation>Average pictures</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>查看</source>
        <translation>View</translation>
    </message>
    <message>
        <source>目标文件:</source>
        <translation>Target file:</translation>
    </message>
    <message>
        <source>同时放大至:</source>
        <translation>Also enlarge to:</translation>
    </message>
    <message>
        <source>800*600</source>
        <translation>800*600</translation>
    </message>
    <message>
        <source>1024*768</source>
        <translation>1024*768</translation>
    </message>
    <message>
        <source>自动编号</source>
        <translation>Number automatically</translation>
    </message>
    <message>
        <source>请先选择目标文件。</source>
        <translation>Please choose the target file first.</translation>
    </message>
    <message>
        <source>请先选择源目录。</source>
        <translation>Please choose the source folder first.</translation>
    </message>
    <message>
        <source>抱歉，在指定的源目录下没有所需的文件。</source>
        <translation>Sorry, the source folder holds no file of the chosen type.</translation>
    </message>
    <message>
        <source>图像融合失败。</source>
        <translation>The pictures could not be averaged.</translation>
    </message>
    <message>
        <source>图像平均结果无法保存，源文件未被删除：
</source>
        <translation>The average picture could not be saved; no source file was deleted:
</translation>
    </message>
    <message>
        <source>图像平均完毕。</source>
        <translation>Averaging done.</translation>
    </message>
    <message>
        <source>
其中%1个源文件未能移到回收站：
%2</source>
        <translation>
%1 source files could not be moved to the trash:
%2</translation>
    </message>
</context>
<context>
    <name>CScaleImageDlg</name>
    <message>
        <source>批量放大</source>
        <translation>Enlarge pictures</translation>
    </message>
    <message>
        <source>放大倍率:</source>
        <translation>Enlarge:</translation>
    </message>
    <message>
        <source>x2</source>
        <translation>x2</translation>
    </message>
    <message>
        <source>x3</source>
        <translation>x3</translation>
    </message>
    <message>
        <source>640x480</source>
        <translation>640x480</translation>
    </message>
    <message>
        <source>800x600</source>
        <translation>800x600</translation>
    </message>
    <message>
        <source>1024x768</source>
        <translation>1024x768</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>查看</source>
        <translation>View</translation>
    </message>
    <message>
        <source>目标目录:</source>
        <translation>Target folder:</translation>
    </message>
    <message>
        <source>请先选择目标目录。</source>
        <translation>Please choose the target folder first.</translation>
    </message>
    <message>
        <source>请先选择源目录。</source>
        <translation>Please choose the source folder first.</translation>
    </message>
    <message>
        <source>抱歉，在指定的源目录下没有所需的文件。</source>
        <translation>Sorry, the source folder holds no file of the chosen type.</translation>
    </message>
    <message>
        <source>放大完毕。</source>
        <translation>Enlarging done.</translation>
    </message>
    <message>
        <source>
其中%1个文件未能保存：
%2</source>
        <translation>
%1 files could not be saved:
%2</translation>
    </message>
    <message>
        <source>
其中%1个源文件未能移到回收站：
%2</source>
        <translation>
%1 source files could not be moved to the trash:
%2</translation>
    </message>
    <message>
        <source>Select folder</source>
        <translation>Select folder</translation>
    </message>
</context>
<context>
    <name>CSelectFolderDialog</name>
    <message>
        <source>Select folder</source>
        <translation>Select folder</translation>
    </message>
    <message>
        <source>Current Folder:</source>
        <translation>Current Folder:</translation>
    </message>
    <message>
        <source>Invalid Folder</source>
        <translation>Invalid Folder</translation>
    </message>
    <message>
        <source>Could not create folder:
</source>
        <translation>Could not create folder:
</translation>
    </message>
</context>
<context>
    <name>CToolDlg</name>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>请先选择源目录。</source>
        <translation>Please choose the source folder first.</translation>
    </message>
    <message>
        <source>抱歉，在指定的目录下没有可处理的文件。</source>
        <translation>Sorry, the folder holds no file to process.</translation>
    </message>
    <message>
        <source>编号完毕。</source>
        <translation>Renumbering done.</translation>
    </message>
    <message>
        <source>
其中%1个文件未能改名：
%2</source>
        <translation>
%1 files could not be renamed:
%2</translation>
    </message>
    <message>
        <source>Select folder</source>
        <translation>Select folder</translation>
    </message>
    <message>
        <source>放大至%1x%2...</source>
        <translation>Enlarging to %1x%2...</translation>
    </message>
</context>
<context>
    <name>CToolForm</name>
    <message>
        <source>源文件类型:</source>
        <translation>Source type:</translation>
    </message>
    <message>
        <source>*.jpg</source>
        <translation>*.jpg</translation>
    </message>
    <message>
        <source>*.bmp</source>
        <translation>*.bmp</translation>
    </message>
    <message>
        <source>源目录:</source>
        <translation>Source folder:</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>查看</source>
        <translation>View</translation>
    </message>
    <message>
        <source>JPEG压缩率:</source>
        <translation>JPEG quality:</translation>
    </message>
    <message>
        <source>结束后删除所有源文件</source>
        <translation>Delete all source files when done</translation>
    </message>
    <message>
        <source>结束后自动关闭此对话框</source>
        <translation>Close this dialog when done</translation>
    </message>
    <message>
        <source>正在处理:</source>
        <translation>Processing:</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
</context>
<context>
    <name>SettingsFile</name>
    <message>
        <source>原参数文件将被覆盖，继续吗？</source>
        <translation>The old settings file will be overwritten. Continue?</translation>
    </message>
    <message>
        <source>当前参数将被替换，继续吗？</source>
        <translation>The current settings will be replaced. Continue?</translation>
    </message>
    <message>
        <source>当前参数将被重置，继续吗？</source>
        <translation>The current settings will be reset. Continue?</translation>
    </message>
    <message>
        <source>参数保存完毕。</source>
        <translation>Settings saved.</translation>
    </message>
    <message>
        <source>参数调入完毕。</source>
        <translation>Settings loaded.</translation>
    </message>
    <message>
        <source>参数保存失败，原参数文件未被改动：
</source>
        <translation>The settings could not be saved; the old settings file is unchanged:
</translation>
    </message>
    <message>
        <source>参数文件无法读取，当前参数未被改动：
</source>
        <translation>The settings file cannot be read; the current settings are unchanged:
</translation>
    </message>
</context>
<context>
    <name>ShellOps</name>
    <message>
        <source>抱歉，在目标目录中找不到可查看的文件。</source>
        <translation>Sorry, the target folder holds no picture to view.</translation>
    </message>
    <message>
        <source>无法打开%1。</source>
        <translation>Cannot open %1.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>把MPEG-1和MPEG-2视频转换成编号的图像。</source>
        <translation>Turns MPEG-1 and MPEG-2 video into numbered pictures.</translation>
    </message>
    <message>
        <source>界面语言：zh（中文）或en（英文）；默认随系统区域设置。</source>
        <translation>The window&apos;s language: zh (Chinese) or en (English); by default the system locale&apos;s.</translation>
    </message>
    <message>
        <source>要打开的视频文件</source>
        <translation>a video file to open</translation>
    </message>
</context>
</TS>
