<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>CommandLine</name>
    <message>
        <source>Usage: labprofile [--db FILE] COMMAND [arguments] [options]
Reads and changes the workstation&apos;s settings: the profile table of profile.db.

Commands:
  list [PATTERN]       one line per stored setting: name, tab, storage type, tab,
                       value; sorted by name; PATTERN is a glob on the names
                       (* ? [...], case-sensitive; * also matches /)
  list --known         every setting this software knows: name, type, default,
                       description and, when stored, the stored value (tabs)
  get NAME             the stored value and a newline
  set NAME VALUE [--type text|integer|real|bool|color] [--dry-run]
                       stores VALUE and prints &quot;NAME: OLD -&gt; NEW&quot;; a known
                       setting&apos;s VALUE must fit its type, which --type cannot
                       change; other settings are text unless --type says
  unset NAME           removes the setting&apos;s row
  export [-o FILE]     every row as JSON, in table order (standard output
                       without -o)
  import FILE [--dry-run]
                       stores every setting of a file made by export, all in
                       one transaction or none; prints each change; rows that
                       the file does not name stay as they are

Options:
  --db FILE            the settings database (default ./profile.db); it is
                       never created
  --dry-run            shows the changes and writes nothing
  --timeout SECONDS    how long a change waits for another program that is
                       writing the database (default 5)
  -h, --help           shows this help
  -v, --version        shows the version
Values that start with - follow a -- argument.

Reading commands and dry runs open the database read-only. The workstation
application reads its settings when it starts: a change reaches a running
application when it starts next.

Exit status: 0 on success, 1 on any error (nothing is changed then).
</source>
        <translation>用法: labprofile [--db 文件] 命令 [参数] [选项]
读取和修改工作站的设置：profile.db 中的 profile 表。

命令:
  list [模式]          每个已存储的设置一行：名称、制表符、存储类型、制表符、
                       值；按名称排序；模式是名称的通配符
                       (* ? [...]，区分大小写；* 也匹配 /)
  list --known         本软件认识的每个设置：名称、类型、默认值、说明，
                       已存储时还有存储的值（以制表符分隔）
  get 名称             存储的值和一个换行
  set 名称 值 [--type text|integer|real|bool|color] [--dry-run]
                       存储值并输出 &quot;名称: 旧值 -&gt; 新值&quot;；已知设置的值必须
                       符合其类型，--type 不能改变它；其他设置除非 --type
                       另有说明，都是文本
  unset 名称           删除该设置的行
  export [-o 文件]     以 JSON 输出所有行，按表中顺序（没有 -o 时输出到
                       标准输出）
  import 文件 [--dry-run]
                       存储由 export 生成的文件中的每个设置，全部在一个事务中
                       完成或全部不做；输出每个改动；文件中没有的行保持不变

选项:
  --db 文件            设置数据库（默认 ./profile.db）；不会新建
  --dry-run            显示改动，不写入任何内容
  --timeout 秒数       改动时等待另一个正在写数据库的程序的最长时间
                       （默认 5）
  -h, --help           显示本帮助
  -v, --version        显示版本
以 - 开头的值请放在参数 -- 之后。

读取命令和试运行以只读方式打开数据库。工作站应用程序在启动时读取设置：
正在运行的应用程序在下次启动时才会看到改动。

退出状态: 0 表示成功，1 表示任何错误（此时不做任何改动）。
</translation>
    </message>
    <message>
        <source>unknown option &apos;%1&apos; (see --help)</source>
        <translation>未知选项 &apos;%1&apos;（见 --help）</translation>
    </message>
    <message>
        <source>option %1 given more than once</source>
        <translation>选项 %1 给出了不止一次</translation>
    </message>
    <message>
        <source>option %1 needs a value</source>
        <translation>选项 %1 需要一个值</translation>
    </message>
    <message>
        <source>option %1 takes no value</source>
        <translation>选项 %1 不接受值</translation>
    </message>
    <message>
        <source>no command given (list, get, set, unset, export or import; see --help)</source>
        <translation>没有给出命令（list、get、set、unset、export 或 import；见 --help）</translation>
    </message>
    <message>
        <source>unknown command &apos;%1&apos; (list, get, set, unset, export or import)</source>
        <translation>未知命令 &apos;%1&apos;（list、get、set、unset、export 或 import）</translation>
    </message>
    <message>
        <source>option %1 does not apply to %2</source>
        <translation>选项 %1 不适用于 %2</translation>
    </message>
    <message>
        <source>%1 needs a setting name</source>
        <translation>%1 需要一个设置名称</translation>
    </message>
    <message>
        <source>%1 needs a setting name and a value</source>
        <translation>%1 需要一个设置名称和一个值</translation>
    </message>
    <message>
        <source>import needs the name of a file made by export</source>
        <translation>import 需要一个由 export 生成的文件的名称</translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos; after %2</source>
        <translation>%2 之后有多余的参数 &apos;%1&apos;</translation>
    </message>
    <message>
        <source>option --db needs a file name</source>
        <translation>选项 --db 需要一个文件名</translation>
    </message>
    <message>
        <source>option -o needs a file name</source>
        <translation>选项 -o 需要一个文件名</translation>
    </message>
    <message>
        <source>bad time-out &apos;%1&apos; (expected 0 to %2 seconds)</source>
        <translation>错误的超时 &apos;%1&apos;（应为 0 到 %2 秒）</translation>
    </message>
    <message>
        <source>the setting name is empty</source>
        <translation>设置名称为空</translation>
    </message>
</context>
<context>
    <name>KnownSettings</name>
    <message>
        <source>prefix of stat sample numbers</source>
        <translation>急诊样本编号的前缀</translation>
    </message>
    <message>
        <source>prefix of quality-control sample numbers</source>
        <translation>质控样本编号的前缀</translation>
    </message>
    <message>
        <source>result text while the test is being prepared</source>
        <translation>测试准备期间的结果文本</translation>
    </message>
    <message>
        <source>result text when no value can be calculated</source>
        <translation>无法计算数值时的结果文本</translation>
    </message>
    <message>
        <source>result text while the sample incubates</source>
        <translation>样本孵育期间的结果文本</translation>
    </message>
    <message>
        <source>result text while the test is measured</source>
        <translation>测试测量期间的结果文本</translation>
    </message>
    <message>
        <source>result text of a sample that did not clot</source>
        <translation>样本不凝时的结果文本</translation>
    </message>
    <message>
        <source>marker of a result of a diluted sample</source>
        <translation>稀释样本结果的标记</translation>
    </message>
    <message>
        <source>marker of a result below the report range</source>
        <translation>低于报告范围的结果的标记</translation>
    </message>
    <message>
        <source>marker of a result above the report range</source>
        <translation>高于报告范围的结果的标记</translation>
    </message>
    <message>
        <source>marker of a result below the normal range</source>
        <translation>低于正常范围的结果的标记</translation>
    </message>
    <message>
        <source>marker of a result above the normal range</source>
        <translation>高于正常范围的结果的标记</translation>
    </message>
    <message>
        <source>marker of a result entered by hand</source>
        <translation>手工输入的结果的标记</translation>
    </message>
    <message>
        <source>colour of a test that waits</source>
        <translation>等待中的测试的颜色</translation>
    </message>
    <message>
        <source>colour of a test being dispensed</source>
        <translation>加样中的测试的颜色</translation>
    </message>
    <message>
        <source>colour of a test that incubates</source>
        <translation>孵育中的测试的颜色</translation>
    </message>
    <message>
        <source>colour of a test being measured</source>
        <translation>测量中的测试的颜色</translation>
    </message>
    <message>
        <source>colour of a test without a result</source>
        <translation>没有结果的测试的颜色</translation>
    </message>
    <message>
        <source>assays shown on the analysis screen</source>
        <translation>分析界面显示的项目</translation>
    </message>
    <message>
        <source>patient fields shown in lists</source>
        <translation>列表中显示的病人字段</translation>
    </message>
    <message>
        <source>largest number of quality-control files</source>
        <translation>质控文件的最大数量</translation>
    </message>
    <message>
        <source>quality-control method</source>
        <translation>质控方法</translation>
    </message>
    <message>
        <source>name of the hospital</source>
        <translation>医院名称</translation>
    </message>
    <message>
        <source>whether the workstation has a touch screen</source>
        <translation>工作站是否有触摸屏</translation>
    </message>
    <message>
        <source>dilution reported with FIB results</source>
        <translation>FIB 结果报告的稀释度</translation>
    </message>
    <message>
        <source>dilution series: groups separated by commas, each a label and its ratios</source>
        <translation>稀释梯度：各组以逗号分隔，每组为一个名称及其比例</translation>
    </message>
    <message>
        <source>label of the sample type</source>
        <translation>样本类型的标签</translation>
    </message>
    <message>
        <source>mixing cycles of %1 tests</source>
        <translation>%1 测试的混匀次数</translation>
    </message>
    <message>
        <source>longest clotting time of %1 tests</source>
        <translation>%1 测试的最长凝固时间</translation>
    </message>
    <message>
        <source>special value P of %1</source>
        <translation>%1 的特殊值 P</translation>
    </message>
    <message>
        <source>scheduling priority of %1 tests</source>
        <translation>%1 测试的调度优先级</translation>
    </message>
    <message>
        <source>label of a reagent&apos;s initial volume</source>
        <translation>试剂初始量的标签</translation>
    </message>
    <message>
        <source>label of a reagent&apos;s alarm limit</source>
        <translation>试剂报警限的标签</translation>
    </message>
    <message>
        <source>label of a reagent&apos;s interruption limit</source>
        <translation>试剂中断限的标签</translation>
    </message>
    <message>
        <source>label of the in-patient number</source>
        <translation>住院号的标签</translation>
    </message>
    <message>
        <source>scheduled time of a step: %1</source>
        <translation>步骤的调度时间：%1</translation>
    </message>
    <message>
        <source>scheduled time of a %1 test</source>
        <translation>%1 测试的调度时间</translation>
    </message>
    <message>
        <source>scheduled times of FIB tests: pairs of concentration and time</source>
        <translation>FIB 测试的调度时间：浓度与时间的数对</translation>
    </message>
    <message>
        <source>share of the optical-density change that marks clotting in %1</source>
        <translation>%1 中标志凝固的吸光度变化比例</translation>
    </message>
    <message>
        <source>optical-density thresholds of %1: pairs separated by semicolons</source>
        <translation>%1 的吸光度阈值：以分号分隔的数对</translation>
    </message>
    <message>
        <source>optical-density thresholds of the other assays: pairs separated by semicolons</source>
        <translation>其他项目的吸光度阈值：以分号分隔的数对</translation>
    </message>
</context>
<context>
    <name>LabProfile</name>
    <message>
        <source>cannot write to standard output</source>
        <translation>无法写入标准输出</translation>
    </message>
    <message>
        <source>no command</source>
        <translation>没有命令</translation>
    </message>
    <message>
        <source>%1: %2 is not set</source>
        <translation>%1: %2 未设置</translation>
    </message>
    <message>
        <source>(not set)</source>
        <translation>(未设置)</translation>
    </message>
    <message>
        <source>(null)</source>
        <translation>(空值)</translation>
    </message>
    <message>
        <source>unknown type &apos;%1&apos; (text, integer, real, bool or color)</source>
        <translation>未知类型 &apos;%1&apos;（text、integer、real、bool 或 color）</translation>
    </message>
    <message>
        <source>%1 is a known setting of type %2; --type %3 does not apply</source>
        <translation>%1 是类型为 %2 的已知设置；--type %3 不适用</translation>
    </message>
    <message>
        <source>%1 (%2): %3; nothing changed</source>
        <translation>%1 (%2): %3；没有做任何改动</translation>
    </message>
    <message>
        <source>%1 is in use by another program; waiting up to %2 s</source>
        <translation>%1 正被另一个程序使用；最多等待 %2 秒</translation>
    </message>
    <message>
        <source>%1 is not set; nothing changed
</source>
        <translation>%1 未设置；没有做任何改动
</translation>
    </message>
    <message>
        <source>A running workstation application sees the change when it starts next.
</source>
        <translation>正在运行的工作站应用程序在下次启动时才会看到该改动。
</translation>
    </message>
    <message>
        <source>%1 already holds that value; nothing changed
</source>
        <translation>%1 已经是该值；没有做任何改动
</translation>
    </message>
    <message>
        <source>Every setting already holds its value; nothing changed
</source>
        <translation>每个设置都已经是其值；没有做任何改动
</translation>
    </message>
    <message>
        <source>%1 changed, %2 unchanged
</source>
        <translation>%1 个已改动，%2 个未改动
</translation>
    </message>
    <message>
        <source>Dry run: nothing was written.
</source>
        <translation>试运行：没有写入任何内容。
</translation>
    </message>
    <message>
        <source>%1: refusing to write the export over the database itself</source>
        <translation>%1: 拒绝用导出内容覆盖数据库本身</translation>
    </message>
    <message>
        <source>%1: not a regular file</source>
        <translation>%1: 不是普通文件</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>无法写入 %1: %2</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>无法读取 %1: %2</translation>
    </message>
    <message>
        <source>%1: too big for a settings file</source>
        <translation>%1: 作为设置文件太大</translation>
    </message>
    <message>
        <source>%1: %2; nothing changed</source>
        <translation>%1: %2；没有做任何改动</translation>
    </message>
    <message>
        <source>%1: %2 is a known setting of type %3, and the %4 value &apos;%5&apos; does not fit it; nothing changed</source>
        <translation>%1: %2 是类型为 %3 的已知设置，%4 值 &apos;%5&apos; 不符合；没有做任何改动</translation>
    </message>
    <message>
        <source>%1 holds no settings; nothing changed
</source>
        <translation>%1 中没有设置；没有做任何改动
</translation>
    </message>
    <message>
        <source>the change was stored all the same</source>
        <translation>改动仍然已经保存</translation>
    </message>
</context>
<context>
    <name>ProfileTable</name>
    <message>
        <source>not a SQLite database</source>
        <translation>不是 SQLite 数据库</translation>
    </message>
    <message>
        <source>%1: another program holds the database; gave up after waiting %2 s</source>
        <translation>%1: 另一个程序占用着数据库；等待 %2 秒后放弃</translation>
    </message>
    <message>
        <source>%1: the file cannot be written (%2)</source>
        <translation>%1: 无法写入该文件（%2）</translation>
    </message>
    <message>
        <source>cannot set the busy time-out</source>
        <translation>无法设置忙等待超时</translation>
    </message>
    <message>
        <source>no such file (a missing settings database is not created)</source>
        <translation>没有这个文件（不会新建缺少的设置数据库）</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>cannot open</source>
        <translation>无法打开</translation>
    </message>
    <message>
        <source>cannot read the schema</source>
        <translation>无法读取数据库结构</translation>
    </message>
    <message>
        <source>no profile table (not a settings database?)</source>
        <translation>没有 profile 表（不是设置数据库？）</translation>
    </message>
    <message>
        <source>the profile table has no %1 column</source>
        <translation>profile 表没有 %1 列</translation>
    </message>
    <message>
        <source>cannot read the settings</source>
        <translation>无法读取设置</translation>
    </message>
    <message>
        <source>cannot read %1</source>
        <translation>无法读取 %1</translation>
    </message>
    <message>
        <source>cannot start the change</source>
        <translation>无法开始改动</translation>
    </message>
    <message>
        <source>cannot write %1</source>
        <translation>无法写入 %1</translation>
    </message>
    <message>
        <source>cannot remove %1</source>
        <translation>无法删除 %1</translation>
    </message>
    <message>
        <source>cannot commit the change</source>
        <translation>无法提交改动</translation>
    </message>
    <message>
        <source>%1: a change that was interrupted must be rolled back first, which the next program that writes the database does (labprofile set or unset, or the workstation application)</source>
        <translation>%1: 必须先回滚被中断的改动，下一个写入该数据库的程序会完成回滚（labprofile set 或 unset，或工作站应用程序）</translation>
    </message>
</context>
<context>
    <name>SettingsFile</name>
    <message>
        <source>%1 holds an infinite number, which JSON cannot carry</source>
        <translation>%1 存有无穷大的数，JSON 无法表示</translation>
    </message>
    <message>
        <source>not valid JSON (%1 at byte %2)</source>
        <translation>不是有效的 JSON（第 %2 字节处：%1）</translation>
    </message>
    <message>
        <source>not a settings file of labprofile (no &quot;format&quot;: &quot;%1&quot;)</source>
        <translation>不是 labprofile 的设置文件（没有 &quot;format&quot;: &quot;%1&quot;）</translation>
    </message>
    <message>
        <source>format version %1 is not supported (this program reads version %2)</source>
        <translation>不支持格式版本 %1（本程序读取版本 %2）</translation>
    </message>
    <message>
        <source>no &quot;settings&quot; list</source>
        <translation>没有 &quot;settings&quot; 列表</translation>
    </message>
    <message>
        <source>setting %1</source>
        <translation>第 %1 个设置</translation>
    </message>
    <message>
        <source>%1 has no name</source>
        <translation>%1 没有名称</translation>
    </message>
    <message>
        <source>setting %1 (%2)</source>
        <translation>第 %1 个设置（%2）</translation>
    </message>
    <message>
        <source>%1 appears more than once</source>
        <translation>%1 出现了不止一次</translation>
    </message>
    <message>
        <source>%1 has no valid type (integer, real, text, blob or null)</source>
        <translation>%1 没有有效的类型（integer、real、text、blob 或 null）</translation>
    </message>
    <message>
        <source>%1 has no value</source>
        <translation>%1 没有值</translation>
    </message>
    <message>
        <source>%1: the value is not of type %2</source>
        <translation>%1: 值不是 %2 类型</translation>
    </message>
</context>
<context>
    <name>StoredValue</name>
    <message>
        <source>&apos;%1&apos; is not an integer</source>
        <translation>&apos;%1&apos; 不是整数</translation>
    </message>
    <message>
        <source>%1 is out of range (%2 to %3)</source>
        <translation>%1 超出范围（%2 到 %3）</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a finite decimal number</source>
        <translation>&apos;%1&apos; 不是有限的十进制数</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a boolean (true, false, yes, no, on, off, 1 or 0)</source>
        <translation>&apos;%1&apos; 不是布尔值（true、false、yes、no、on、off、1 或 0）</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a colour (#rrggbb or #rgb)</source>
        <translation>&apos;%1&apos; 不是颜色（#rrggbb 或 #rgb）</translation>
    </message>
</context>
</TS>
