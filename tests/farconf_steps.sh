# Sourced by the end-to-end scripts of farconf-host: steps that more than one of its scripts takes.
# The alarm page: the first motion source deleted (the question printed and answered) and added
# again from the add dialog's motion sources; in the linkage editor the record tab ticks the second
# camera and the alarm output tab is switched on.
readd_motion_steps='page 4
wait 4
rowtext 1048 "移動偵測"
click 1085
box
click 1
wait 2
click 1266
select 1644 4
treecheck 1487 1
click 1
wait 2
click 1749
row 1602 1
click 1750
check 1611 1'
